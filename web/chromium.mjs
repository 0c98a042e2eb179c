// Where the browser tests find Chromium: the CHROMIUM variable, else chromium or
// chromium-browser on PATH, else Debian's /usr/bin/chromium.
import {existsSync} from 'node:fs';
import {join, delimiter} from 'node:path';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (folder && existsSync(join(folder, name))) return join(folder, name);
    }
  }
  return '/usr/bin/chromium';
}
