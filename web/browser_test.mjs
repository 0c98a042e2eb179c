// The web build in a real browser: Debian's Chromium, headless, driven by puppeteer-core, the
// site served from a loopback server started here on a free port. Whole runs compared with
// tests/expected/frames.crc, from the server and as the single file from file://; a key at
// frame 50 from the URL, from the keyboard, a click and a phone's tap; the title card's pixels
// and the pace of a paced run; the page embedded in a frame and with reduced motion, waiting
// for Play; the screen reader's text; the layout at a desktop's and a phone's sizes; the link
// preview's picture; the options the page refuses.
// Environment: INTRO_SITE (default ../build-web/site), INTRO_SINGLE_FILE (default
// ../build-web/vgaintro.html), CHROMIUM (default: chromium on PATH), INTRO_SCREENSHOTS (the
// folder for the screenshots taken on the way; default build-web/screenshots).
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {createServer} from 'node:http';
import {readFileSync, mkdirSync} from 'node:fs';
import {readFile} from 'node:fs/promises';
import {join, dirname, extname} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';
import {findChromium} from './chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.INTRO_SITE || join(here, '..', 'build-web', 'site');
const singleFile = process.env.INTRO_SINGLE_FILE || join(site, '..', 'vgaintro.html');
const screenshots = process.env.INTRO_SCREENSHOTS || join(site, '..', 'screenshots');
mkdirSync(screenshots, {recursive: true});
const expected = readFileSync(join(here, '..', 'tests', 'expected', 'frames.crc'), 'utf8').trim().split('\n');
// What the picture's text says: the title card's note, then the scroller's message.
const told = ['Note: This intro is written in BASIC',
              'Fast Intro made by Klovinger for Drubo/Halvering 2001 Codesport Jamboree >>> Hier kommt die Currywurst'];


const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png'};
// A page of the test's own that embeds the site in a 640x480 frame: /embed.html?QUERY.
const embedding = (query) => '<!DOCTYPE html><html><body style="margin:0;background:#333">' +
    `<iframe id="embedded" src="/${query}" width="640" height="480" style="border:0;margin:20px"></iframe></body></html>`;
let server;
let browser;
let origin;

before(async () => {
  // Room for the 2 MB addresses of the refusal test (Node's own limit is 16 KB).
  server = createServer({maxHeaderSize: 4 << 20}, async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const name = url.pathname.replace(/^\/$/, '/index.html');
    if (name === '/embed.html') {
      response.writeHead(200, {'Content-Type': 'text/html', 'Cache-Control': 'no-store'}).end(embedding(url.search));
      return;
    }
    // Only the site's own files are served.
    if (!/^\/[a-z]+\.(html|js|wasm|png)$/.test(name)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(join(site, name));
      response.writeHead(200, {'Content-Type': types[extname(name)], 'Cache-Control': 'no-store'}).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--headless=new', '--disable-gpu', '--window-size=960,760'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root has no sandbox
  browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args,
                                    defaultViewport: {width: 960, height: 720}});
});

after(async () => {
  if (browser) await browser.close();
  if (server) await new Promise((resolve) => server.close(resolve));
});

// A new tab at the site with this query (or at `address`), at the viewport given (default
// 960x720), with the media features given (emulateMediaFeatures).
async function open(query, {viewport, media, address} = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  if (viewport) await page.setViewport(viewport);
  if (media) await page.emulateMediaFeatures(media);
  await page.goto(address || `${origin}/${query}`, {waitUntil: 'load'});
  return {page, errors};
}

// The page's boxes: the picture, the controls and the caption, as [left, top, width, height].
const boxes = (page) => page.evaluate(() => {
  const box = (id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  };
  return {picture: box('picture'), fullscreen: box('fullscreen'), hint: box('hint'), caption: box('caption')};
});
// Whether two boxes share any area.
const overlap = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];

// A press on the middle of the picture (a click, or a tap with `touch`) once the run has shown
// frame 50 (at 20 frames a second); the run must end after the frame it came in, with the
// reference's pictures up to there, as a key does.
async function pressAtFrameFifty(page, touch, context = page) {
  await context.waitForFunction(() => window.intro.frames >= 50, {timeout: 30000, polling: 'raf'});
  const box = await (await context.$('#picture')).boundingBox();
  const before = await context.evaluate(() => window.intro.frames);
  if (touch) await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  else await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const pressedBy = await context.evaluate(() => window.intro.frames);
  await finished(context);
  const intro = await context.evaluate(() => window.intro);
  assert.equal(intro.status, 0);
  assert.ok(before >= 50 && intro.frames >= before && intro.frames <= pressedBy + 1,
            `ended after frame ${intro.frames}, pressed during frames ${before}..${pressedBy}`);
  assert.deepEqual(intro.checksums, expected.slice(0, intro.frames + 1));
}

// The texts of the screen reader's region.
const readerTexts = (context) =>
  context.$$eval('#reader p', (lines) => lines.map((line) => line.textContent));

const finished = (page, timeout = 60000) =>
  page.waitForFunction(() => window.intro && window.intro.done, {timeout, polling: 50});

test('an unpaced run shows every picture of the reference', async () => {
  const {page, errors} = await open('?unpaced');
  await finished(page);
  const intro = await page.evaluate(() => window.intro);
  assert.deepEqual(errors, []);
  assert.equal(intro.status, 0);
  assert.equal(intro.frames, 264);
  assert.deepEqual(intro.checksums, expected);
  // The screen reader's region holds the note and the scroller's message, each once.
  assert.deepEqual(await readerTexts(page), told);
  assert.equal(await page.$eval('#reader', (region) => region.getAttribute('aria-live')), 'polite');
  assert.equal(await page.$eval('#picture', (canvas) => canvas.getAttribute('aria-label')), "The intro's picture");
  await page.close();
});

test('the single file from file:// shows every picture of the reference', async () => {
  const {page, errors} = await open('', {address: pathToFileURL(singleFile).href + '?unpaced'});
  await page.waitForFunction(() => window.intro.frames >= 100, {timeout: 30000, polling: 'raf'});
  await page.screenshot({path: join(screenshots, 'single-file.png')});
  await finished(page);
  const intro = await page.evaluate(() => window.intro);
  assert.deepEqual(errors, []);
  assert.equal(intro.status, 0);
  assert.deepEqual(intro.checksums, expected);
  assert.deepEqual(await readerTexts(page), told);
  await page.close();
});

test('a click on the picture at frame 50 ends the run after it, as a key does', async () => {
  const {page} = await open('?fps=20');
  await page.waitForFunction(() => window.intro.frames >= 1, {timeout: 30000, polling: 'raf'});
  const hint = await page.$eval('#hint', (element) => [element.textContent, getComputedStyle(element).visibility]);
  assert.deepEqual(hint, ['Press a key or tap to end', 'visible']);
  await pressAtFrameFifty(page, false);
  // At the end the hint goes, and a double-click on the picture is fullscreen.
  assert.equal(await page.$eval('#hint', (element) => getComputedStyle(element).visibility), 'hidden');
  const box = await (await page.$('#picture')).boundingBox();
  await page.mouse.click(box.x + 100, box.y + 100, {count: 2});
  await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
  assert.equal(await page.$eval('#below', (element) => getComputedStyle(element).display), 'none');
  await page.close();
});

test('a tap on a phone at frame 50 ends the run after it; upright the controls are under the picture', async () => {
  const phone = {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
  const {page} = await open('?fps=20', {viewport: phone});
  await page.waitForFunction(() => window.intro.frames >= 1, {timeout: 30000, polling: 'raf'});
  await page.screenshot({path: join(screenshots, 'phone-portrait.png')});
  const seen = await boxes(page);
  const [left, top, width, height] = seen.picture;
  assert.deepEqual([left, width, height], [0, 390, 292.5]);
  for (const name of ['fullscreen', 'hint', 'caption']) {
    assert.ok(!overlap(seen[name], seen.picture), `${name} ${seen[name]} is off the picture ${seen.picture}`);
    assert.ok(seen[name][1] >= top + height, `${name} is under the picture`);
  }
  await pressAtFrameFifty(page, true);
  await page.close();
});

test('a phone on its side has the controls beside the picture', async () => {
  const phone = {width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
  const {page} = await open('?press=Esc@f100', {viewport: phone});
  await page.waitForFunction(() => window.intro.frames >= 40, {timeout: 30000, polling: 'raf'});
  await page.screenshot({path: join(screenshots, 'phone-landscape.png')});
  const seen = await boxes(page);
  const [left, top, width, height] = seen.picture;
  assert.deepEqual([top, width, height], [0, 520, 390]);
  for (const name of ['fullscreen', 'hint', 'caption']) {
    assert.ok(!overlap(seen[name], seen.picture), `${name} ${seen[name]} is off the picture ${seen.picture}`);
    assert.ok(seen[name][0] >= left + width, `${name} is beside the picture`);
  }
  await page.close();
});

test('embedded in a 640x480 frame, the page waits on its title card until a click starts it', async () => {
  const {page, errors} = await open('', {address: `${origin}/embed.html?embed&fps=20`});
  const frame = await (await page.$('#embedded')).contentFrame();
  // The title card is shown, and stays: the pause does not count while the page waits.
  await frame.waitForFunction(() => {
    const canvas = document.getElementById('picture');
    const pixel = canvas.getContext('2d').getImageData(2, canvas.height / 2, 1, 1).data;
    return pixel[0] + pixel[1] + pixel[2] === 765;
  }, {timeout: 30000, polling: 'raf'});
  await new Promise((resolve) => setTimeout(resolve, 2500));
  const waiting = await frame.evaluate(() => {
    const box = document.getElementById('picture').getBoundingClientRect();
    const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none' &&
                          !document.getElementById(id).hidden;
    return {checksums: window.intro.checksums.length, box: [box.left, box.top, box.width, box.height],
            play: shown('play'), chrome: [shown('fullscreen'), shown('hint'), shown('caption')]};
  });
  await page.screenshot({path: join(screenshots, 'embedded.png')});
  assert.deepEqual(waiting, {checksums: 0, box: [0, 0, 640, 480], play: true, chrome: [false, false, false]});
  // The first click starts the run and is no key: the title card's pause runs its course.
  const box = await (await frame.$('#picture')).boundingBox();
  const clickedAt = Date.now();
  await page.mouse.click(box.x + 320, box.y + 120);
  await frame.waitForFunction(() => window.intro.frames >= 1, {timeout: 30000, polling: 'raf'});
  // The pause's 36 ticks are 1.98 s; a key would have ended it at once.
  const paused = Date.now() - clickedAt;
  assert.ok(paused >= 1800, `the title card stayed ${paused} ms after Play`);
  assert.equal(await frame.$eval('#play', (button) => button.hidden), true);
  // After it, a click is a key.
  await pressAtFrameFifty(page, false, frame);
  assert.deepEqual(errors, []);
  await page.close();
});

test('with reduced motion the page waits on the title card for Play', async () => {
  const {page} = await open('?unpaced', {media: [{name: 'prefers-reduced-motion', value: 'reduce'}]});
  await page.waitForFunction(() => window.intro.frames === 0 && !document.getElementById('play').hidden,
                             {timeout: 10000});
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await page.evaluate(() => window.intro.checksums.length), 0);
  // Play has the focus: Enter presses it, and is no key of the run.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'play');
  await page.keyboard.press('Enter');
  await finished(page);
  assert.deepEqual(await page.evaluate(() => window.intro.checksums), expected);
  await page.close();
});

test('what the page says of itself: the link preview (a 1600x1200 PNG next to it), title, caption, contrast', async () => {
  const png = readFileSync(join(site, 'preview.png'));
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
  assert.deepEqual([width, height], [1600, 1200]);
  const {page} = await open('?press=Esc@title');
  const tags = await page.evaluate(() => Object.fromEntries(
      Array.from(document.querySelectorAll('meta[property], meta[name]'),
                 (meta) => [meta.getAttribute('property') || meta.getAttribute('name'), meta.content])));
  assert.equal(tags['og:image'].replace(/.*\//, ''), 'preview.png');
  assert.deepEqual([tags['og:image:width'], tags['og:image:height']], [String(width), String(height)]);
  assert.equal(tags['twitter:card'], 'summary_large_image');
  for (const name of ['description', 'og:title', 'og:description', 'og:image:alt']) {
    assert.ok(tags[name], `${name} is set`);
  }
  assert.ok(tags.description.startsWith('A VGA intro, re-created exactly: '), tags.description);
  // The title and the caption say the program's name and version.
  const said = await page.evaluate(() => [document.title, document.getElementById('caption').textContent]);
  const name = tags['application-name'];
  assert.ok(said[0].startsWith(name + ' '), said[0]);
  assert.match(said[1], new RegExp(`^${name} \\d+\\.\\d+\\.\\d+`));
  // The caption's and the hint's text on the page's black: WCAG AA's 4.5 to 1 for small text.
  const contrasts = await page.evaluate(() => {
    const luminance = (colour) => {
      const linear = colour.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
        const s = c / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    };
    const ground = luminance(getComputedStyle(document.body).backgroundColor);
    return Array.from(document.querySelectorAll('#caption, #caption b, #caption a, #hint'), (element) => {
      const text = luminance(getComputedStyle(element).color);
      return [element.id || element.tagName, (Math.max(text, ground) + 0.05) / (Math.min(text, ground) + 0.05)];
    });
  });
  assert.ok(contrasts.length >= 3, JSON.stringify(contrasts));
  for (const [element, ratio] of contrasts) assert.ok(ratio >= 4.5, `${element}: ${ratio.toFixed(2)} to 1`);
  await page.close();
});

test('a key from the URL at frame 50 ends the run after frame 50, and "Play again" plays it again', async () => {
  const {page} = await open('?unpaced&press=a@f50');
  for (const run of [1, 2]) {
    await finished(page);
    const intro = await page.evaluate(() => window.intro);
    assert.equal(intro.frames, 50, `run ${run}`);
    assert.deepEqual(intro.checksums, expected.slice(0, 51), `run ${run}`);
    assert.ok(await page.$eval('#play-again', (button) => !button.hidden), 'the button shows at the end');
    if (run === 1) {
      await page.click('#play-again');
      assert.equal(await page.evaluate(() => window.intro.done), false);
    }
  }
  await page.close();
});

test('Alt+Enter is fullscreen, a hidden tab waits, a key pressed at frame 50 ends the run after it', async () => {
  // Slow frames, so that the press lands in the frame it was meant for.
  const {page} = await open('?fps=20');
  // Whether the page kept each key from the browser, seen after the page's own handler.
  await page.evaluate(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (event) => window.keysSeen.push(event.defaultPrevented));
  });
  await page.waitForFunction(() => window.intro.frames >= 10, {timeout: 30000, polling: 'raf'});
  // Alt+Enter is the page's: fullscreen, and the Enter never reaches the intro.
  await page.keyboard.down('AltLeft');
  await page.keyboard.press('Enter');
  await page.keyboard.up('AltLeft');
  await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
  // Another tab in front: this one is hidden, and its frames stand still.
  const other = await browser.newPage();
  await other.bringToFront();
  const hiddenAt = await page.evaluate(() => [document.visibilityState, window.intro.frames]);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const hiddenAfter = await page.evaluate(() => [document.visibilityState, window.intro.frames]);
  assert.equal(hiddenAt[0], 'hidden');
  assert.ok(hiddenAfter[1] - hiddenAt[1] <= 1, `frames ${hiddenAt[1]} -> ${hiddenAfter[1]} while hidden`);
  await other.close();
  await page.bringToFront();
  await page.waitForFunction(() => window.intro.frames >= 50, {timeout: 30000, polling: 'raf'});
  const before = await page.evaluate(() => window.intro.frames);
  await page.keyboard.press('KeyA');
  const pressedBy = await page.evaluate(() => window.intro.frames);
  await finished(page);
  const intro = await page.evaluate(() => window.intro);
  assert.ok(before >= 50 && intro.frames >= before && intro.frames <= pressedBy + 1,
            `ended after frame ${intro.frames}, key pressed during frames ${before}..${pressedBy}`);
  assert.deepEqual(intro.checksums, expected.slice(0, intro.frames + 1));
  // Once the run has ended, keys are the browser's again.
  await page.keyboard.press('KeyA');
  // Alt, Enter (taken by the page for fullscreen), A during the run; A after it.
  assert.deepEqual(await page.evaluate(() => window.keysSeen), [true, true, true, false]);
  await page.close();
});

test('the title card on the page, then a paced run at 70 frames a second', async (t) => {
  const {page, errors} = await open('');
  // The first picture on the canvas is the finished title card.
  await page.waitForFunction(() => {
    const canvas = document.getElementById('picture');
    const pixel = canvas.getContext('2d').getImageData(2, 2, 1, 1).data;
    return pixel[0] + pixel[1] + pixel[2] > 0;
  }, {timeout: 30000, polling: 'raf'});
  await page.screenshot({path: join(screenshots, 'desktop.png')});
  const seen = await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const box = canvas.getBoundingClientRect();
    const fx = canvas.width / 320;
    const fy = canvas.height / 200;
    const colour = (x, y) => Array.from(
        canvas.getContext('2d').getImageData(Math.floor((x + 0.5) * fx), Math.floor((y + 0.5) * fy), 1, 1).data);
    return {
      box: [box.width, box.height, box.left, box.top],
      focused: document.activeElement === canvas,
      pixels: [colour(5, 100), colour(13, 75), colour(160, 30), colour(300, 75), colour(66, 130), colour(254, 130)],
    };
  });
  // 4:3 as tall as the page (720) allows with the controls and the caption under it (72),
  // centred.
  assert.deepEqual(seen.box, [864, 648, 48, 0]);
  const laidOut = await boxes(page);
  for (const name of ['fullscreen', 'hint', 'caption']) {
    assert.ok(!overlap(laidOut[name], laidOut.picture), `${name} ${laidOut[name]} is off the picture`);
  }
  assert.ok(seen.focused, 'the picture has the focus');
  // White, and the black, green, yellow, red and blue rings: the DAC's 6-bit values widened.
  assert.deepEqual(seen.pixels, [[255, 255, 255, 255], [0, 0, 0, 255], [0, 170, 0, 255], [255, 255, 85, 255],
                                 [170, 0, 0, 255], [0, 0, 170, 255]]);

  // Frames as the page's own frames see them, from the 10th to the 250th.
  const rate = await page.evaluate(() => new Promise((resolve) => {
    let first = null;
    const step = (now) => {
      const frames = window.intro.frames;
      if (first === null && frames >= 10) first = {frames, now};
      if (first !== null && frames >= 250) {
        resolve((frames - first.frames) * 1000 / (now - first.now));
        return;
      }
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }));
  await finished(page);
  const intro = await page.evaluate(() => window.intro);
  assert.deepEqual(errors, []);
  assert.deepEqual(intro.checksums, expected);
  t.diagnostic(`paced at ${rate.toFixed(2)} frames a second`);
  assert.ok(Math.abs(rate - 70) < 2, `paced at ${rate.toFixed(2)} frames a second`);
  await page.close();
});

test('?filter=crt draws the CRT look at the device pixels of the box, the run itself unchanged', async () => {
  // A 1440x1080 box: 2.7 device pixels a scanline, the 2-pixel pattern.
  const {page, errors} = await open('?filter=crt&fps=20', {viewport: {width: 1440, height: 1152}});
  await page.waitForFunction(() => {
    const canvas = document.getElementById('picture');
    return canvas.width === 1440 && canvas.getContext('2d').getImageData(22, 540, 1, 1).data[0] > 0;
  }, {timeout: 30000, polling: 'raf'});
  await page.screenshot({path: join(screenshots, 'crt.png')});
  const seen = await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const box = canvas.getBoundingClientRect();
    const colour = (x, y) => Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data);
    return {box: [box.width, box.height], store: [canvas.width, canvas.height],
            pixels: [colour(22, 540), colour(22, 541)]};
  });
  assert.deepEqual(seen.box, [1440, 1080]);
  assert.deepEqual(seen.store, [1440, 1080]);
  // The title card's white, source pixel (5, 100), behind the magenta stripe: row 540 at beam
  // step 5 (0.71 of the light), row 541 at the scanline's centre (1.24, red and blue clamped),
  // as the CRT look's own test works them out.
  assert.deepEqual(seen.pixels, [[218, 176, 218, 255], [255, 227, 255, 255]]);
  await page.keyboard.press('Escape');
  await finished(page);
  const intro = await page.evaluate(() => window.intro);
  assert.deepEqual(errors, []);
  assert.deepEqual(intro.checksums, expected.slice(0, intro.checksums.length));
  await page.close();
});

test('an option the page does not take, or a bad value, is shown and nothing runs', async () => {
  const cases = [
    ['?checksums=x', 'vgaintro: the page takes only fps=N, unpaced, press=KEY@WHEN, study, start=WHEN, loop, filter=NAME, brightness=N, contrast=N and saturation=N'],
    ['?fps=0', "vgaintro: invalid frame rate '0'"],
    ['?fps=35junk', "vgaintro: invalid frame rate '35junk'"],
    // A NUL would cut the value short at 35 on its way to the module: it arrives as U+FFFD.
    ['?fps=35%00junk', "vgaintro: invalid frame rate '35\uFFFDjunk'"],
    ['?fp%00s=35', 'vgaintro: the page takes only'],
    ['?press=a@t36', "vgaintro: invalid key press 'a@t36' (the title pause"],
    // A query too long to be one (2 MB of options overran the module's stack, 2,000,000 digits
    // its memory) is refused before it reaches the module.
    ['?' + 'unpaced&'.repeat(250000), 'vgaintro: the address has 2000001 characters of options; the page takes at most 4096'],
    ['?fps=' + '9'.repeat(2000000), 'vgaintro: the address has 2000005 characters of options; the page takes at most 4096'],
    ['?embed=1', "vgaintro: the page's option 'embed' takes no value"],
  ];
  for (const [query, text] of cases) {
    const {page, errors} = await open(query);
    await finished(page, 10000);
    const seen = await page.evaluate(() => [window.intro.status, window.intro.checksums.length,
                                            document.getElementById('message').textContent]);
    const label = query.slice(0, 40);
    assert.deepEqual(errors, [], label);
    assert.equal(seen[0], 2, label);
    assert.equal(seen[1], 0, label);
    assert.ok(seen[2].startsWith(text), `${label}: ${seen[2]}`);
    await page.close();
  }
});

// Study mode: the picture shown for a frame, its checksum line (window.intro.shown) against
// frames.crc, and the frame the status names (window.intro.frame).
const studied = (page, frame) =>
  page.waitForFunction((f) => window.intro.frame === f && window.intro.playing === false,
                       {timeout: 30000, polling: 'raf'}, frame);

test('study mode: the slider, the step buttons, the keys and a click land on their frames', async (t) => {
  const {page, errors} = await open('?study');
  await studied(page, 0);
  const seen = async () => page.evaluate(() => [window.intro.frame, window.intro.shown, location.hash,
                                                document.getElementById('study-frame').value,
                                                document.getElementById('study-status').textContent]);
  let [frame, shown, hash, value, status] = await seen();
  assert.equal(shown, expected[0]);
  assert.equal(status, 'frame 0/264 title card, paused');
  assert.equal(await page.$eval('#study', (e) => !e.hidden), true, 'the controls show');
  // The slider, moved as a person drags it: its input events; then frames at random.
  const targets = [120, 264, 37, 0];
  for (let i = 0; i < 24; ++i) targets.push(Math.floor(Math.random() * 265));
  targets.push(201);
  for (const target of targets) {
    await page.$eval('#study-frame', (slider, v) => {
      slider.value = String(v);
      slider.dispatchEvent(new Event('input', {bubbles: true}));
    }, target);
    if (target === frame) continue;  // the same frame again shows nothing new
    await studied(page, target);
    [frame, shown, hash, value, status] = await seen();
    assert.equal(shown, expected[target], `slider at ${target}`);
    assert.equal(hash, `#f=${target}`, 'the address names the frame');
    assert.equal(value, String(target));
  }
  // The buttons and the keyboard (the slider keeps its keys: the picture takes the focus).
  await page.click('#study-back');
  await studied(page, 200);
  await page.click('#study-forward');
  await page.click('#study-forward');
  await studied(page, 202);
  await page.focus('#picture');
  for (const [key, target] of [['ArrowRight', 203], ['PageUp', 193], ['Home', 0], ['End', 264], ['ArrowLeft', 263]]) {
    await page.keyboard.press(key);
    await studied(page, target);
    assert.equal(await page.evaluate(() => window.intro.shown), expected[target], key);
  }
  for (const key of ['Digit4', 'Digit2', 'Enter']) await page.keyboard.press(key);
  await studied(page, 42);
  assert.equal(await page.evaluate(() => window.intro.shown), expected[42]);
  // A click on the picture plays, another pauses; the wheel steps. (Play is no seek: its first
  // picture comes a frame later.)
  const seeksBefore = await page.evaluate(() => [window.intro.seekMilliseconds, window.intro.seekWorkMilliseconds]);
  await page.click('#picture');
  await page.waitForFunction(() => window.intro.playing === true, {timeout: 10000});
  await page.click('#picture');
  await page.waitForFunction(() => window.intro.playing === false, {timeout: 10000});
  const paused = await page.evaluate(() => window.intro.frame);
  assert.ok(paused > 42, `played on to ${paused}`);
  assert.equal(await page.evaluate(() => window.intro.shown), expected[paused]);
  await page.evaluate(() => { window.intro.seekMilliseconds = []; window.intro.seekWorkMilliseconds = []; });
  await page.mouse.move(480, 300);
  await page.mouse.wheel({deltaY: 100});
  await studied(page, paused + 1);
  assert.equal(await page.evaluate(() => window.intro.shown), expected[paused + 1]);
  // The program's part of a seek (from taking the key to the picture on the canvas) fits in one
  // refresh; from the control it adds the wait for the program's next turn (the next refresh).
  const seeksAfter = await page.evaluate(() => [window.intro.seekMilliseconds, window.intro.seekWorkMilliseconds]);
  const seeks = [...seeksBefore[0], ...seeksAfter[0]];
  const work = [...seeksBefore[1], ...seeksAfter[1]];
  const summary = (times) => `worst ${Math.max(...times).toFixed(1)} ms, median ` +
      `${times.slice().sort((a, b) => a - b)[times.length >> 1].toFixed(1)} ms over ${times.length}`;
  t.diagnostic(`seek, key taken to canvas: ${summary(work)}; control to canvas: ${summary(seeks)}`);
  assert.ok(work.length >= 10);
  // A seek that meets a busy machine (other processes, a collection) may take longer: the
  // median within half a refresh, nine in ten within one.
  const sorted = work.slice().sort((a, b) => a - b);
  const ninth = sorted[Math.floor(sorted.length * 0.9)];
  assert.ok(sorted[sorted.length >> 1] < 1000 / 120, `median seek ${sorted[sorted.length >> 1].toFixed(1)} ms`);
  assert.ok(ninth < 1000 / 60, `nine seeks in ten within ${ninth.toFixed(1)} ms`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('#f=120 opens study mode paused at frame 120', async (t) => {
  for (const [hash, frame] of [['#f=120', 120], ['#f=0', 0], ['#f=264', 264]]) {
    const {page, errors} = await open(hash);
    await studied(page, frame);
    t.diagnostic(`${hash}: the page's script started, the run computed and frame ${frame} shown in ` +
                 `${(await page.evaluate(() => window.intro.studyShownMilliseconds)).toFixed(0)} ms`);
    const seen = await page.evaluate(() => [window.intro.shown, document.getElementById('study-frame').value]);
    assert.deepEqual(seen, [expected[frame], String(frame)], hash);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('?loop plays the title card again after frame 264', async () => {
  const {page, errors} = await open('?loop&unpaced');
  await page.waitForFunction(() => window.intro.frames === 264, {timeout: 60000, polling: 50});
  // The first pass is over and the run goes on: the title card's white corner is back.
  await page.waitForFunction(() => {
    const pixel = document.getElementById('picture').getContext('2d').getImageData(2, 2, 1, 1).data;
    return pixel[0] === 255 && pixel[1] === 255 && pixel[2] === 255;
  }, {timeout: 30000, polling: 'raf'});
  const intro = await page.evaluate(() => window.intro);
  assert.equal(intro.done, false, 'the loop has not ended');
  assert.deepEqual(intro.checksums, expected, 'the first pass showed every picture');
  assert.deepEqual(errors, []);
  await page.close();
});
