// The web build in a real browser: Debian's Chromium, headless, driven by puppeteer-core, the
// site served from a loopback server started here on a free port. Whole runs compared with
// tests/expected/frames.crc, a key at frame 50 from the URL and from the keyboard, the title
// card's screenshot and canvas pixels, and the pace of a paced run.
// Environment: INTRO_SITE (default ../build-web/site), CHROMIUM (default: chromium on PATH),
// INTRO_SCREENSHOT (where the title card's screenshot goes; default in the site's parent).
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {createServer} from 'node:http';
import {readFileSync, existsSync} from 'node:fs';
import {readFile} from 'node:fs/promises';
import {join, dirname, extname, delimiter} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.INTRO_SITE || join(here, '..', 'build-web', 'site');
const screenshotPath = process.env.INTRO_SCREENSHOT || join(site, '..', 'title-card.png');
const expected = readFileSync(join(here, '..', 'tests', 'expected', 'frames.crc'), 'utf8').trim().split('\n');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (folder && existsSync(join(folder, name))) return join(folder, name);
    }
  }
  return '/usr/bin/chromium';
}

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
let server;
let browser;
let origin;

before(async () => {
  server = createServer(async (request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
    // Only the site's own three files are served.
    if (!/^\/[a-z]+\.(html|js|wasm)$/.test(name)) {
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

async function open(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${origin}/${query}`, {waitUntil: 'load'});
  return {page, errors};
}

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
  await page.screenshot({path: screenshotPath});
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
  // 4:3 across the page's width (960) as far as its height (720) allows, centred.
  assert.deepEqual(seen.box, [960, 720, 0, 0]);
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

test('an option the page does not take, or a bad value, is shown and nothing runs', async () => {
  for (const [query, text] of [['?checksums=x', 'the page takes only fps=N, unpaced, press=KEY@WHEN, study, start=WHEN and loop'],
                               ['?fps=0', "intro: invalid frame rate '0'"],
                               ['?fps=35%00junk', "intro: invalid frame rate '35\uFFFDjunk'"],
                               ['?fp%00s=35', 'the page takes only'],
                               ['?press=a@t36', "intro: invalid key press 'a@t36' (the title pause"]]) {
    const {page} = await open(query);
    await finished(page, 10000);
    const seen = await page.evaluate(() => [window.intro.status, window.intro.checksums.length,
                                            document.getElementById('message').textContent]);
    assert.equal(seen[0], 2, query);
    assert.equal(seen[1], 0, query);
    assert.ok(seen[2].includes(text), `${query}: ${seen[2]}`);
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
  // One seek may meet a busy machine (another process, a collection); no more than one.
  const late = work.filter((ms) => ms >= 1000 / 60);
  assert.ok(late.length <= 1, `seeks over one refresh: ${late.map((ms) => ms.toFixed(1)).join(', ')} ms`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('#f=120 opens study mode paused at frame 120', async () => {
  for (const [hash, frame] of [['#f=120', 120], ['#f=0', 0], ['#f=264', 264]]) {
    const {page, errors} = await open(hash);
    await studied(page, frame);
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
