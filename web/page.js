// The page side of the web build, put at the head of intro.js: the URL's options as the
// program's arguments, the canvas that shows the picture (a 320x200 picture enlarged by whole
// factors, then scaled to the 4:3 box by the browser), the key queue, the clock that stops
// while the tab is hidden, fullscreen, and the window.intro hooks for tests. The C++ side
// (platform/web/) reaches it as Module.introPage.
(function () {
  'use strict';
  const kWidth = 320;
  const kHeight = 200;
  const kKeyQueueLimit = 64;  // key events beyond this are dropped whole until the PC reads

  // ?unpaced&press=a@f50&fps=35 -> --unpaced --press=a@f50 --fps=35. The arguments reach the
  // program as C strings, which a NUL would cut short ("fps=35%00junk" would be taken as 35):
  // a NUL becomes U+FFFD, which no option of the page takes, so the value is refused whole.
  const args = [];
  // (No destructuring here: the minifier of Debian's emscripten 3.1.6 mangles it in for-of.)
  new URLSearchParams(location.search).forEach((value, name) => {
    const argument = value === '' ? '--' + name : '--' + name + '=' + value;
    args.push(argument.replace(/\0/g, '\uFFFD'));
  });
  // #f=120 opens study mode paused at frame 120 (#f=0: the title card).
  const linked = /^#f=(0|[1-9][0-9]{0,2})$/.exec(location.hash);
  if (linked) {
    args.push('--study');
    args.push('--start=' + (linked[1] === '0' ? 'title' : 'f' + linked[1]));
  }
  Module['arguments'] = args;

  window.intro = {done: false, frames: 0, checksums: []};

  const screen = document.getElementById('screen');
  const canvas = document.getElementById('picture');
  const playAgain = document.getElementById('play-again');
  const fullscreen = document.getElementById('fullscreen');
  const message = document.getElementById('message');
  const visible = canvas.getContext('2d', {alpha: false});
  const source = document.createElement('canvas');
  source.width = kWidth;
  source.height = kHeight;
  const sourceContext = source.getContext('2d', {alpha: false});
  const image = sourceContext.createImageData(kWidth, kHeight);

  const page = {running: false, keys: [], swallowed: new Set(), shown: false};
  Module.introPage = page;

  // The clock: milliseconds of performance.now() less the time the tab was hidden.
  let hiddenTotal = 0;
  let hiddenSince = document.hidden ? performance.now() : -1;
  const visibilityWaiters = [];
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      if (hiddenSince < 0) hiddenSince = performance.now();
    } else {
      if (hiddenSince >= 0) hiddenTotal += performance.now() - hiddenSince;
      hiddenSince = -1;
      while (visibilityWaiters.length) visibilityWaiters.shift()();
    }
  });
  page.nowMicroseconds = () => {
    const now = hiddenSince >= 0 ? hiddenSince : performance.now();
    return Math.floor((now - hiddenTotal) * 1000);
  };
  const whileHidden = () => new Promise((resolve) => {
    if (!document.hidden) resolve(); else visibilityWaiters.push(resolve);
  });
  // Until the next picture the browser paints; in a hidden tab, until it shows again.
  page.waitFrame = async () => {
    await whileHidden();
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  };
  // Lets the page handle its events without waiting for a frame (unpaced runs).
  const channel = new MessageChannel();
  const yielders = [];
  channel.port1.onmessage = () => yielders.shift()();
  page.yieldNow = async () => {
    await whileHidden();
    await new Promise((resolve) => { yielders.push(resolve); channel.port2.postMessage(0); });
  };

  // Whole-factor enlargement of the 320x200 picture to at least the canvas's size on the
  // screen in device pixels; the browser's last step into the box is then a slight shrink.
  function fitBackingStore() {
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const width = kWidth * Math.max(1, Math.ceil(box.width * ratio / kWidth));
    const height = kHeight * Math.max(1, Math.ceil(box.height * ratio / kHeight));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    // Nearest-neighbour only where the box is the enlarged picture itself; linear for a shrink.
    const exact = width === Math.round(box.width * ratio) && height === Math.round(box.height * ratio);
    canvas.style.imageRendering = exact ? 'pixelated' : 'auto';
  }
  function paint() {
    fitBackingStore();
    visible.imageSmoothingEnabled = false;
    if (page.shown) {
      visible.drawImage(source, 0, 0, canvas.width, canvas.height);
    } else {
      visible.fillStyle = '#000';
      visible.fillRect(0, 0, canvas.width, canvas.height);
    }
  }
  window.addEventListener('resize', paint);
  document.addEventListener('fullscreenchange', paint);

  // The picture as RGBA bytes at `pointer` in the module's memory.
  page.present = (pointer) => {
    // How long a control's key took to reach the canvas (study mode's seeks): from the control,
    // which includes the wait for the program's next turn, and from the program taking it.
    if (page.tappedAt !== undefined) {
      const now = performance.now();
      window.intro.seekMilliseconds.push(now - page.tappedAt);
      if (page.takenAt !== undefined) window.intro.seekWorkMilliseconds.push(now - page.takenAt);
      page.tappedAt = page.takenAt = undefined;
    }
    image.data.set(HEAPU8.subarray(pointer, pointer + kWidth * kHeight * 4));
    sourceContext.putImageData(image, 0, 0);
    page.shown = true;
    paint();
  };
  page.clear = () => {
    page.shown = false;
    paint();
  };

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
    canvas.focus();
  }
  fullscreen.addEventListener('click', toggleFullscreen);
  canvas.addEventListener('dblclick', toggleFullscreen);
  // The buttons do not take the focus from the picture.
  for (const button of [fullscreen, playAgain]) button.addEventListener('mousedown', (e) => e.preventDefault());
  canvas.addEventListener('click', () => canvas.focus());
  window.addEventListener('load', () => canvas.focus());
  canvas.focus();

  // Keys go to the PC only while the intro runs and the picture has the focus; otherwise the
  // browser keeps its own (F5, Ctrl+R, F12, ...). Alt+Enter is the page's, never the PC's.
  function onKey(event, pressed) {
    if (pressed && event.code === 'Enter' && event.altKey) {
      event.preventDefault();
      page.swallowed.add(event.code);
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (!pressed && page.swallowed.delete(event.code)) return;
    if (!page.running || document.activeElement !== canvas) return;
    // In study mode Tab is the browser's, so the keyboard reaches the controls under the picture.
    if (page.studying && event.code === 'Tab') return;
    event.preventDefault();
    if (page.keys.length < kKeyQueueLimit) page.keys.push([event.code, pressed]);
  }
  // A key event from the page's own controls (study mode), pressed and released.
  page.tap = (codes) => {
    for (const code of codes) {
      if (page.keys.length + 2 > kKeyQueueLimit) return;
      page.keys.push([code, true], [code, false]);
    }
    page.tappedAt = performance.now();
    page.takenAt = undefined;  // a tap that changed no picture (a pause) leaves nothing behind
  };
  window.addEventListener('keydown', (e) => onKey(e, true), true);
  window.addEventListener('keyup', (e) => onKey(e, false), true);
  page.nextKey = () => {
    const key = page.keys.shift();
    if (key !== undefined && page.tappedAt !== undefined && page.takenAt === undefined) page.takenAt = performance.now();
    return key;
  };

  // The end of a run: the last picture stays, with the button that plays it again.
  page.waitForPlayAgain = () => new Promise((resolve) => {
    playAgain.hidden = false;
    playAgain.onclick = () => {
      playAgain.hidden = true;
      canvas.focus();
      resolve();
    };
  });
  // Study mode's controls under the picture: they and the picture send the study keys (a
  // click plays and pauses, the wheel steps, the slider types the frame's number and Enter).
  const study = document.getElementById('study');
  const studyStatus = document.getElementById('study-status');
  const slider = document.getElementById('study-frame');
  const playButton = document.getElementById('study-play');
  const linkButton = document.getElementById('study-link');
  window.intro.seekMilliseconds = [];
  window.intro.seekWorkMilliseconds = [];
  const digits = (n) => String(n).split('').map((d) => 'Digit' + d);
  document.getElementById('study-back').addEventListener('click', () => page.tap(['ArrowLeft']));
  document.getElementById('study-forward').addEventListener('click', () => page.tap(['ArrowRight']));
  playButton.addEventListener('click', () => page.tap(['Space']));
  slider.addEventListener('input', () => page.tap(['KeyG', ...digits(slider.value), 'Enter']));
  canvas.addEventListener('click', () => { if (page.studying) page.tap(['Space']); });
  canvas.addEventListener('wheel', (event) => {
    if (!page.studying || event.deltaY === 0) return;
    event.preventDefault();
    page.tap([event.deltaY > 0 ? 'ArrowRight' : 'ArrowLeft']);
  }, {passive: false});
  const frameLink = (frame) => location.pathname + location.search + '#f=' + frame;
  linkButton.addEventListener('click', () => {
    const url = location.origin + frameLink(window.intro.frame);
    const said = (text) => {
      linkButton.textContent = text;
      setTimeout(() => { linkButton.textContent = 'Copy link to this frame'; }, 1500);
    };
    if (navigator.clipboard) navigator.clipboard.writeText(url).then(() => said('Link copied'), () => said(url));
    else said(url);
  });
  page.status = (text, frame, last, playing, line) => {
    if (!page.studying) {
      page.studying = true;
      document.body.classList.add('studying');
      study.hidden = false;
      paint();
    }
    studyStatus.textContent = text;
    studyStatus.setAttribute('aria-live', playing ? 'off' : 'polite');  // no stream of news while it plays
    slider.max = String(last);
    slider.value = String(frame);
    slider.setAttribute('aria-valuetext', frame === 0 ? 'title card' : 'frame ' + frame);
    playButton.textContent = playing ? 'Pause' : 'Play';
    playButton.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    window.intro.frame = frame;
    window.intro.shown = line;
    window.intro.playing = playing;
    // The address names the frame shown, in place of the history entry (not one per frame).
    if (!playing) history.replaceState(null, '', frameLink(frame));
  };

  page.showMessage = (text) => {
    message.textContent = text;
    message.hidden = false;
  };
})();
