// The page side of the web build, put at the head of intro.js: the URL's options, checked and
// bounded, as the program's arguments; the canvas that shows the picture (a 320x200 picture
// enlarged by whole factors, then scaled to the 4:3 box by the browser, or the CRT look made by
// the module at the box's device pixels and drawn 1:1); the key queue, which
// a click, a tap or a pen on the picture feeds as the Space key; the clock that stands still
// while the tab is hidden or the page waits for Play; fullscreen; the screen reader's region;
// and the window.intro hooks for tests. The C++ side (platform/web/) reaches it as
// Module.introPage.
(function () {
  'use strict';
  const kWidth = 320;
  const kHeight = 200;
  const kKeyQueueLimit = 64;  // key events beyond this are dropped whole until the PC reads
  // The longest query the page takes: hundreds of options, far less than would strain the
  // module, which copies its arguments onto its stack.
  const kQueryLimit = 4096;
  const kPointerKey = 'Space';  // the key a click or a tap is

  const nameTag = document.querySelector('meta[name="application-name"]');
  const programName = nameTag ? nameTag.content : 'vgaintro';

  // ?unpaced&press=a@f50&fps=35 -> --unpaced --press=a@f50 --fps=35; `embed` is the page's own.
  // The module judges the options. A query too long to be one is refused here, before it
  // reaches the module, which copies its arguments onto its stack. The arguments reach the
  // program as C strings, which a NUL would cut short ("fps=35%00junk" would be taken as 35):
  // a NUL becomes U+FFFD, which no option of the page takes, so the value is refused whole.
  const args = [];
  let embed = false;
  let refusal = '';
  if (location.search.length > kQueryLimit) {
    refusal = 'the address has ' + location.search.length + ' characters of options; the page takes at most ' +
              kQueryLimit;
  } else {
    // (No destructuring here: the minifier of Debian's emscripten 3.1.6 mangles it in for-of.)
    new URLSearchParams(location.search).forEach((value, name) => {
      if (name === 'embed') {
        if (value !== '') refusal = refusal || "the page's option 'embed' takes no value";
        embed = true;
        return;
      }
      const argument = value === '' ? '--' + name : '--' + name + '=' + value;
      args.push(argument.replace(/\0/g, '\uFFFD'));
    });
  }
  // #f=120 opens study mode paused at frame 120 (#f=0: the title card).
  const linked = /^#f=(0|[1-9][0-9]{0,2})$/.exec(location.hash);
  if (linked) {
    args.push('--study');
    args.push('--start=' + (linked[1] === '0' ? 'title' : 'f' + linked[1]));
  }
  Module['arguments'] = args;
  Module['noInitialRun'] = refusal !== '';

  window.intro = {done: false, frames: 0, checksums: []};

  const root = document.documentElement;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('picture');
  const hint = document.getElementById('hint');
  const play = document.getElementById('play');
  const playAgain = document.getElementById('play-again');
  const fullscreen = document.getElementById('fullscreen');
  const message = document.getElementById('message');
  const reader = document.getElementById('reader');
  const visible = canvas.getContext('2d', {alpha: false});
  const source = document.createElement('canvas');
  source.width = kWidth;
  source.height = kHeight;
  const sourceContext = source.getContext('2d', {alpha: false});
  const image = sourceContext.createImageData(kWidth, kHeight);
  if (embed) root.classList.add('embed');

  const page = {running: false, keys: [], swallowed: new Set(), pressed: new Set(), shown: false};
  Module.introPage = page;

  // The page is still while the tab is hidden or while it waits for Play: its clock stands
  // and the program's waits do not end.
  const stillFor = new Set();
  let stillTotal = 0;
  let stillSince = -1;
  const stillWaiters = [];
  function setStill(reason, on) {
    const was = stillFor.size > 0;
    if (on) stillFor.add(reason); else stillFor.delete(reason);
    if (!was && stillFor.size > 0) stillSince = performance.now();
    if (was && stillFor.size === 0) {
      stillTotal += performance.now() - stillSince;
      stillSince = -1;
      while (stillWaiters.length) stillWaiters.shift()();
    }
  }
  document.addEventListener('visibilitychange', () => setStill('hidden', document.hidden));
  setStill('hidden', document.hidden);
  // The clock: milliseconds of performance.now() less the time the page stood still.
  page.nowMicroseconds = () => {
    const now = stillSince >= 0 ? stillSince : performance.now();
    return Math.floor((now - stillTotal) * 1000);
  };
  const whileStill = () => new Promise((resolve) => {
    if (stillFor.size === 0) resolve(); else stillWaiters.push(resolve);
  });
  // Until the next picture the browser paints; while the page is still, until it moves again.
  page.waitFrame = async () => {
    await whileStill();
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  };
  // Lets the page handle its events without waiting for a frame (unpaced runs).
  const channel = new MessageChannel();
  const yielders = [];
  channel.port1.onmessage = () => yielders.shift()();
  page.yieldNow = async () => {
    await whileStill();
    await new Promise((resolve) => { yielders.push(resolve); channel.port2.postMessage(0); });
  };

  // Whole-factor enlargement of the 320x200 picture to at least the canvas's size on the
  // screen in device pixels; the browser's last step into the box is then a slight shrink.
  function fitBackingStore() {
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    if (page.crt) {  // the CRT look's picture is the box's size already
      if (canvas.width !== page.crt.width || canvas.height !== page.crt.height) {
        canvas.width = page.crt.width;
        canvas.height = page.crt.height;
      }
      canvas.style.imageRendering = 'auto';
      return;
    }
    const width = kWidth * Math.max(1, Math.ceil(box.width * ratio / kWidth));
    const height = kHeight * Math.max(1, Math.ceil(box.height * ratio / kHeight));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    // Nearest-neighbour only where the box is the enlarged picture itself; linear for a shrink.
    const exact = width === Math.round(box.width * ratio) && height === Math.round(box.height * ratio);
    canvas.style.imageRendering = exact || page.nearest ? 'pixelated' : 'auto';
  }
  function paint() {
    fitBackingStore();
    visible.imageSmoothingEnabled = false;
    if (page.shown) {
      visible.drawImage(page.crt ? page.crt : source, 0, 0, canvas.width, canvas.height);
    } else {
      visible.fillStyle = '#000';
      visible.fillRect(0, 0, canvas.width, canvas.height);
    }
  }
  window.addEventListener('resize', paint);
  document.addEventListener('fullscreenchange', paint);

  // The picture as RGBA bytes at `pointer` in the module's memory.
  page.present = (pointer) => {
    page.crt = null;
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
  // The CRT look's box, and its picture a band of rows at a time into a canvas of its size.
  page.canvasPixels = () => {
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    return [Math.round(box.width * ratio), Math.round(box.height * ratio)];
  };
  let band = null;
  page.presentRows = (pointer, width, height, top, rows) => {
    if (!page.crt || page.crt.width !== width || page.crt.height !== height) {
      page.crt = document.createElement('canvas');
      page.crt.width = width;
      page.crt.height = height;
    }
    if (!band || band.width !== width || band.height !== rows) band = new ImageData(width, rows);
    band.data.set(HEAPU8.subarray(pointer, pointer + width * rows * 4));
    page.crt.getContext('2d', {alpha: false}).putImageData(band, 0, top);
    if (top + rows < height) return;
    page.shown = true;
    paint();
  };
  page.clear = () => {
    page.shown = false;
    paint();
  };

  // Whether a click or a tap on the picture is a key: while the intro runs, once it has started.
  const pointerIsKey = () => page.running && !stillFor.has('play');
  function showHint() {
    hint.classList.toggle('off', !pointerIsKey());
  }
  // The run starts or ends: keys left from an earlier run are dropped.
  page.setRunning = (running) => {
    page.running = running;
    page.keys.length = 0;
    page.pressed.clear();
    showHint();
  };

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    canvas.focus();
  }
  fullscreen.addEventListener('click', toggleFullscreen);
  // Double-click is fullscreen where a click is not a key: beside the picture, and on it
  // before and after the run.
  stage.addEventListener('dblclick', (event) => {
    if (event.target === stage || (event.target === canvas && !pointerIsKey())) toggleFullscreen();
  });
  // The buttons do not take the focus from the picture.
  for (const button of [fullscreen, play, playAgain]) button.addEventListener('mousedown', (e) => e.preventDefault());
  canvas.addEventListener('click', () => canvas.focus());
  window.addEventListener('load', () => { if (play.hidden) canvas.focus(); });
  canvas.focus();

  function queueKey(code, pressed) {
    if (pressed) page.pressed.add(code);
    else if (!page.pressed.delete(code)) return;  // a release whose press the PC never had
    if (page.keys.length < kKeyQueueLimit) page.keys.push([code, pressed]);
  }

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
    if (!pointerIsKey() || document.activeElement !== canvas) return;
    // In study mode Tab is the browser's, so the keyboard reaches the controls under the picture.
    if (page.studying && event.code === 'Tab') return;
    event.preventDefault();
    queueKey(event.code, pressed);
  }
  window.addEventListener('keydown', (e) => onKey(e, true), true);
  window.addEventListener('keyup', (e) => onKey(e, false), true);
  page.nextKey = () => {
    const key = page.keys.shift();
    if (key !== undefined && page.tappedAt !== undefined && page.takenAt === undefined) page.takenAt = performance.now();
    return key;
  };

  // A click, a tap or a pen on the picture: a press of Space when it goes down, its release
  // when it comes up (or the browser takes the pointer over). Before an embedded run has
  // started, it is the Play button instead.
  const pointersDown = new Set();
  canvas.addEventListener('pointerdown', (event) => {
    if (!event.isPrimary || event.button !== 0) return;
    canvas.focus();
    if (stillFor.has('play')) {
      event.preventDefault();
      startPlaying();
      return;
    }
    if (!pointerIsKey()) return;
    event.preventDefault();
    pointersDown.add(event.pointerId);
    queueKey(kPointerKey, true);
  });
  const pointerUp = (event) => {
    if (pointersDown.delete(event.pointerId) && page.running) queueKey(kPointerKey, false);
  };
  canvas.addEventListener('pointerup', pointerUp);
  canvas.addEventListener('pointercancel', pointerUp);

  // An embedded page (a frame gets no keys until it is clicked), or one whose reader prefers
  // less motion, stands on the title card until Play: the run draws its title card, and the
  // pause that shows it waits, its clock standing, until then.
  function startPlaying() {
    play.hidden = true;
    setStill('play', false);
    showHint();
    canvas.focus();
  }
  const reducedMotion = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  if ((embed || reducedMotion) && !refusal) {
    setStill('play', true);
    play.hidden = false;
    play.addEventListener('click', startPlaying);
    play.focus();
  }

  // The end of a run: the last picture stays, with the button that plays it again.
  page.waitForPlayAgain = () => new Promise((resolve) => {
    showHint();
    playAgain.hidden = false;
    playAgain.onclick = () => {
      playAgain.hidden = true;
      canvas.focus();
      resolve();
    };
  });
  // Study mode's controls under the picture. They send the study keys, pressed and released, as
  // the keyboard would (the slider types the frame's number and Enter); the wheel over the
  // picture steps, a click or a tap on it is Space, which plays and pauses.
  const study = document.getElementById('study');
  const studyStatus = document.getElementById('study-status');
  const slider = document.getElementById('study-frame');
  const playButton = document.getElementById('study-play');
  const linkButton = document.getElementById('study-link');
  window.intro.seekMilliseconds = [];
  window.intro.seekWorkMilliseconds = [];
  page.tap = (codes) => {
    for (const code of codes) {
      if (page.keys.length + 2 > kKeyQueueLimit) return;
      page.keys.push([code, true], [code, false]);
    }
    page.tappedAt = performance.now();
    page.takenAt = undefined;  // a tap that changed no picture (a pause) leaves nothing behind
  };
  const digits = (n) => String(n).split('').map((d) => 'Digit' + d);
  document.getElementById('study-back').addEventListener('click', () => page.tap(['ArrowLeft']));
  document.getElementById('study-forward').addEventListener('click', () => page.tap(['ArrowRight']));
  playButton.addEventListener('click', () => page.tap(['Space']));
  slider.addEventListener('input', () => page.tap(['KeyG', ...digits(slider.value), 'Enter']));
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
      window.intro.studyShownMilliseconds = performance.now();  // the run computed, its first picture up
      root.classList.add('studying');
      study.hidden = false;
      hint.textContent = 'Space or a tap plays and pauses; the arrows step';
      paint();
    }
    studyStatus.textContent = text;
    studyStatus.setAttribute('aria-live', playing ? 'off' : 'polite');  // no stream of news while it plays
    slider.max = String(last);
    slider.value = String(frame);
    slider.setAttribute('aria-valuetext', frame === 0 ? 'title card' : 'frame ' + frame);
    playButton.textContent = playing ? 'Pause' : 'Play';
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
  // The picture's text for a screen reader: each text once, as the program shows it.
  page.tell = (text) => {
    const line = document.createElement('p');
    line.textContent = text;
    reader.appendChild(line);
  };
  page.forgetTexts = () => reader.replaceChildren();

  if (refusal) {
    page.showMessage(programName + ': ' + refusal);
    window.intro.status = 2;
    window.intro.done = true;
  }
})();
