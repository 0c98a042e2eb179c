// The recordings where people share them: a WebM and an MP4 of a whole run, made by the native
// program, in Debian's Chromium, headless, driven by puppeteer-core. The WebM must be one the
// browser says it plays (canPlayType) and must play to its end at the run's length; the MP4's
// support is reported. With INTRO_SHOTS set, a GIF frame and the MP4 frame of the same moment
// are saved there side by side, to be looked at.
// Environment: INTRO_RECORDINGS (the folder holding run.webm, run.mp4 and run.gif, made by
// .ci/steps/81-web-recordings.sh), CHROMIUM (default: chromium on PATH), INTRO_SHOTS.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {createServer} from 'node:http';
import {existsSync} from 'node:fs';
import {readFile} from 'node:fs/promises';
import {join, extname, delimiter} from 'node:path';
import puppeteer from 'puppeteer-core';

const folder = process.env.INTRO_RECORDINGS;
// The run's length: the title card's 1.977 s on the virtual clock, then 264 frames at 70 a second.
const runSeconds = 1.977353 + 264 / 70;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const path of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (path && existsSync(join(path, name))) return join(path, name);
    }
  }
  return '/usr/bin/chromium';
}

const types = {'.webm': 'video/webm', '.mp4': 'video/mp4', '.gif': 'image/gif', '.html': 'text/html'};
const page = `<!doctype html><body style="margin:0;background:#000;display:flex">
<img id="gif" width="640" height="480" style="display:none">
<video id="video" width="640" height="480" muted playsinline></video></body>`;
let server;
let browser;
let origin;

before(async () => {
  assert.ok(folder, 'INTRO_RECORDINGS names the folder of the recordings');
  server = createServer(async (request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname;
    if (name === '/') {
      response.writeHead(200, {'Content-Type': 'text/html'}).end(page);
      return;
    }
    if (!/^\/run\.(webm|mp4|gif)$/.test(name)) {
      response.writeHead(404).end();
      return;
    }
    try {
      // Byte ranges, which a video element asks for to seek.
      const body = await readFile(join(folder, name));
      const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range || '');
      const headers = {'Content-Type': types[extname(name)], 'Accept-Ranges': 'bytes'};
      if (!range) {
        response.writeHead(200, headers).end(body);
        return;
      }
      const first = range[1] === '' ? body.length - Number(range[2]) : Number(range[1]);
      const last = range[1] === '' || range[2] === '' ? body.length - 1 : Number(range[2]);
      headers['Content-Range'] = `bytes ${first}-${last}/${body.length}`;
      response.writeHead(206, headers).end(body.subarray(first, last + 1));
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--headless=new', '--disable-gpu', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root has no sandbox
  browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args,
                                    defaultViewport: {width: 1280, height: 480}});
});

after(async () => {
  if (browser) await browser.close();
  if (server) await new Promise((resolve) => server.close(resolve));
});

// In the page: plays the video `file` from its start to its end, eight times as fast; what the
// page saw.
async function playToTheEnd(file) {
  const video = document.getElementById('video');
  const seen = {canPlay: video.canPlayType(file.type), error: null, ended: false};
  video.src = file.name;
  video.playbackRate = 8;
  await new Promise((resolve) => {
    video.onended = () => { seen.ended = true; resolve(); };
    video.onerror = () => { seen.error = video.error ? video.error.code : -1; resolve(); };
    video.play().catch((error) => { seen.error = String(error); resolve(); });
  });
  seen.duration = video.duration;
  seen.width = video.videoWidth;
  seen.height = video.videoHeight;
  return seen;
}

async function play(name, type) {
  const tab = await browser.newPage();
  await tab.goto(`${origin}/`, {waitUntil: 'load'});
  const seen = await tab.evaluate(playToTheEnd, {name, type});
  await tab.close();
  return seen;
}

test('the WebM is one Chromium plays, and it plays to its end at the run\'s length', async () => {
  const seen = await play('run.webm', 'video/webm; codecs="vp9"');
  assert.equal(seen.canPlay, 'probably');
  assert.equal(seen.error, null);
  assert.ok(seen.ended, 'the ended event came');
  assert.equal(seen.width, 1600);
  assert.equal(seen.height, 1200);
  assert.ok(Math.abs(seen.duration - runSeconds) < 1 / 30, `duration ${seen.duration} s`);
});

test('the MP4 in Chromium (reported: some builds leave H.264 out)', async (context) => {
  const seen = await play('run.mp4', 'video/mp4; codecs="avc1.640033"');
  context.diagnostic(`MP4: canPlayType "${seen.canPlay}", ended ${seen.ended}, error ${seen.error}, ` +
                     `duration ${seen.duration}`);
  if (seen.canPlay !== '') {
    assert.equal(seen.error, null);
    assert.ok(seen.ended);
  }
});

test('a GIF frame and the MP4 frame of the same moment, for the eye', async (context) => {
  if (!process.env.INTRO_SHOTS) {
    context.skip('INTRO_SHOTS is not set');
    return;
  }
  const tab = await browser.newPage();
  await tab.goto(`${origin}/`, {waitUntil: 'load'});
  // The GIF shown next to the MP4 paused at the same moment of the scene, 3.5 s into the run.
  const state = await tab.evaluate(async () => {
    const gif = document.getElementById('gif');
    const video = document.getElementById('video');
    gif.style.display = 'inline';
    gif.src = 'run.gif';
    video.src = 'run.mp4';
    await new Promise((resolve) => { video.onloadeddata = resolve; video.onerror = resolve; });
    video.currentTime = 3.5;
    await new Promise((resolve) => { video.onseeked = resolve; setTimeout(resolve, 2000); });
    // Headless, a video element is not painted into screenshots: its frame goes through a
    // canvas, which the browser scales as it scales the video.
    const canvas = document.createElement('canvas');
    canvas.width = 640;
    canvas.height = 480;
    canvas.getContext('2d').drawImage(video, 0, 0, 640, 480);
    video.replaceWith(canvas);
    const pixels = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
    return `readyState ${video.readyState}, at ${video.currentTime} s, ${lit} pixels not black`;
  });
  context.diagnostic(`the MP4 frame: ${state}`);
  // The GIF plays from its load: wait until it is 3.5 s in.
  await new Promise((resolve) => setTimeout(resolve, 3500));
  await tab.screenshot({path: join(process.env.INTRO_SHOTS, 'chromium-gif-and-mp4.png')});
  await tab.close();
});
