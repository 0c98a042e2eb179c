// Writes the page as one file that needs no server: the page with intro.js inline and the
// module in base64 before it, handed to the module as its binary, so that it is never fetched
// (a page opened from a disk may fetch nothing). The same script and module bytes as the
// served site, so the two behave alike. Usage: node single_file.mjs PAGE JS WASM OUTPUT
import {readFileSync, writeFileSync, renameSync, rmSync} from 'node:fs';

const [page, script, wasm, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node single_file.mjs PAGE.html INTRO.js INTRO.wasm OUTPUT.html');
  process.exit(2);
}
const html = readFileSync(page, 'utf8');
const code = readFileSync(script, 'utf8');
const tag = '<script src="intro.js"></script>';
if (html.split(tag).length !== 2) {
  console.error(`single_file.mjs: ${page} does not load intro.js exactly once with ${tag}`);
  process.exit(1);
}
// Inline, a script must not hold what would end its element.
if (/<\/script/i.test(code)) {
  console.error(`single_file.mjs: ${script} holds "</script", which cannot be inlined`);
  process.exit(1);
}
const binary = readFileSync(wasm).toString('base64');
const inline = '<script>var Module = {wasmBinary: Uint8Array.from(atob("' + binary +
               '"), (c) => c.charCodeAt(0))};</script>\n<script>' + code + '</script>';
// A function as the replacement: the script's own "$&" and the like stay as they are.
const single = html.replace(tag, () => inline);
// Whole or not at all: a temporary beside the output, renamed over it.
const temporary = `${output}.${process.pid}.tmp`;
try {
  writeFileSync(temporary, single);
  renameSync(temporary, output);
} catch (error) {
  rmSync(temporary, {force: true});
  console.error(`single_file.mjs: cannot write ${output}: ${error.message}`);
  process.exit(2);
}
