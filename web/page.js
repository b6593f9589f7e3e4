// SPDX-License-Identifier: MIT
// The page: a chooser, the picture with the keys under it, and the run of
// the chosen demo. Each demo is its own WebAssembly module, started afresh
// for every run and let go of whole when it ends or is left.
//
// index.html?demo=NAME runs NAME in real time. With keys=LIST or stop=TICK
// (and seed=N) it runs on the virtual clock as fast as it can, as the
// programs do with --display=none: LIST as --keys, TICK as --stop. The
// canvas #screen then holds what --shot=TICK shows, and the title reads
// "stopped at TICK". With t=TICK it runs in real time (the keys as
// scheduled), opened paused at TICK: #screen then holds what --shot=TICK
// shows, and the title reads "paused at tick TICK". The timeline under the
// picture pauses, steps, seeks, changes the speed, and copies a link to the
// moment shown (the seed, the keys so far and the tick).
import {kDemos, kRetraceHz, kSizes, kVersion} from './demos.js';
import {savePng} from './png.js';
import {Speaker} from './speaker.js';
import {Study} from './study.js';
import {View} from './view.js';

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const picture = document.getElementById('picture');
const stage = document.getElementById('stage');
const status = document.getElementById('status');
const message = document.getElementById('message');
const announcer = document.getElementById('announce');
const screenText = document.getElementById('screen-text');
const loading = {
  box: document.getElementById('loading'),
  text: document.getElementById('loading-text'),
  bar: document.getElementById('loading-bar'),
};
const speaker = new Speaker('speaker_worklet.js');
// The page's own settings in the address, kept when another demo is
// chosen (the rest of it is the moment of one run). scaling=integer: whole
// blocks only, as the window's --scaling=integer; study=1: the study panel.
const kPageParams = ['scaling', 'study'];
const view = new View(document.getElementById('view'), params.get('scaling') === 'integer',
    (fresh) => {
      // WebGL lost for good: the 2D view's canvas in its place.
      viewSize.observe(fresh);
      fit();
    });
window.demoSpeaker = speaker;  // for tests: its log of the blocks sent
window.demoView = view;        // for tests: the scaling, the tick shown
window.demoVersion = kVersion; // for tests: the build this page is of
// study=1: the study panel (study.js) from the start, kept in Copy link
// and when another demo is chosen.
const study = new Study(params, () => current?.module);
window.demoStudy = study;  // for tests: the moment shown

// The address's parameters for the programs, until they are found wrong or
// another demo is chosen; the chooser runs the demos fresh.
let queryArgs = params;
let current = null;  // the run: {name, module, realTime, ended, done, ...}
let starting = Promise.resolve();

function setStatus(text) {
  if (status.textContent !== text) status.textContent = text;
}

// A change of state for screen readers (the status line itself is not read
// out as it changes: under the virtual clock it counts ticks).
function announce(text) {
  if (announcer.textContent === text) announcer.textContent = '';
  announcer.textContent = text;
}

function showMessage(text) {
  message.textContent = text;
  message.hidden = !text;
}

function deterministic() {
  return (queryArgs.has('keys') || queryArgs.has('stop')) && !queryArgs.has('t');
}

// The 4:3 picture, as large as the room left by the controls allows (all
// of the screen in fullscreen), in whole device pixels.
// The stage's parts in its flow besides the picture.
function stageParts() {
  return [...stage.children].filter((part) => part !== picture && !part.hidden &&
      getComputedStyle(part).position !== 'absolute');
}

function fit() {
  const ratio = window.devicePixelRatio || 1;
  let width, height;
  if (document.fullscreenElement === picture) {
    width = picture.clientWidth;
    height = picture.clientHeight;
  } else {
    // The stage's padding and its other parts in its flow (the controls,
    // and any panel added beside the picture) take their room first; a
    // part that grows into the room left takes its least.
    const box = stage.getBoundingClientRect();
    const style = getComputedStyle(stage);
    const beside = style.flexDirection === 'row';
    width = box.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    height = box.height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    for (const part of stageParts()) {
      const grows = parseFloat(getComputedStyle(part).flexGrow) > 0;
      const least = (size) => parseFloat(getComputedStyle(part)[size]) || 0;
      if (beside) width -= grows ? least('minWidth') : part.offsetWidth;
      else height -= grows ? least('minHeight') : part.offsetHeight;
    }
  }
  const deviceWidth = Math.max(4, Math.floor(Math.min(width, (height * 4) / 3) * ratio));
  const viewCanvas = view.canvas;
  viewCanvas.style.width = deviceWidth / ratio + 'px';
  viewCanvas.style.height = Math.round((deviceWidth * 3) / 4) / ratio + 'px';
  stage.classList.add('fitted');
}

// The canvas's backing store follows its size on the screen, device pixel
// for device pixel.
const viewSize = new ResizeObserver((entries) => {
  for (const entry of entries) {
    const ratio = window.devicePixelRatio || 1;
    let width = Math.round(entry.contentRect.width * ratio);
    let height = Math.round(entry.contentRect.height * ratio);
    // Where the browser knows the device pixels exactly, its word counts;
    // an emulated device scale (a browser's device toolbar) leaves them in
    // CSS pixels, which is far off.
    const box = entry.devicePixelContentBoxSize?.[0];
    if (box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1) {
      width = box.inlineSize;
      height = box.blockSize;
    }
    view.resize(width, height);
  }
});
viewSize.observe(view.canvas);
// Refitted when the stage or one of its parts changes size (a hidden one
// too: it gets a size when it is shown), and when a part (a panel) comes
// or goes.
const refit = new ResizeObserver(fit);
refit.observe(stage);
const observeParts = () => {
  for (const part of stage.children) if (part !== picture) refit.observe(part);
};
observeParts();
new MutationObserver(() => {
  observeParts();
  fit();
}).observe(stage, {childList: true});
matchMedia('(resolution: 1dppx)').addEventListener?.('change', fit);

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    picture.requestFullscreen().catch((e) => setStatus('No fullscreen here: ' + e.message));
  }
}

// The address with another demo, the rest of it as it was: rewritten by
// URLSearchParams, a long key list would grow by half in percent signs.
function addressFor(name) {
  let parts = location.search.slice(1).split('&').filter((p) => p && !p.startsWith('demo='));
  if (queryArgs !== params) parts = parts.filter((p) => kPageParams.includes(p.split('=')[0]));
  return '?' + ['demo=' + encodeURIComponent(name), ...parts].join('&');
}

function argumentsFor() {
  const args = [];
  if (deterministic()) {
    args.push('--display=none');
    if (queryArgs.has('keys')) args.push('--keys=' + queryArgs.get('keys'));
    if (queryArgs.has('stop')) args.push('--stop=' + queryArgs.get('stop'));
  }
  if (queryArgs.has('seed')) args.push('--seed=' + queryArgs.get('seed'));
  if (queryArgs.has('t')) {
    if (queryArgs.has('keys')) args.push('--keys=' + queryArgs.get('keys'));
    args.push('--pause-at=' + queryArgs.get('t'));
  }
  if (study.shown) args.push('--study');
  return args;
}

// What each parameter takes, for a message about a wrong one.
const kTakes = {
  keys: 'keys= takes TICK:KEY items separated by commas, their ticks in order, for example keys=100:a,250:enter',
  stop: 'stop= takes a tick number, 0 or more, for example stop=700',
  seed: 'seed= takes a number from 0 to 4294967295, for example seed=1',
  'pause-at': 't= takes a tick number, 0 or more, for example t=700',
};

// The program's complaint about its command line, in the address's terms.
function usageMessage(name, lines) {
  for (const line of lines) {
    const m = /^[^:]+: --(keys|stop|seed|pause-at): (.*)$/.exec(line);
    if (m) {
      const param = m[1] === 'pause-at' ? 't' : m[1];
      return `The address's ${param}= is not right: ${m[2]}. ${kTakes[m[1]]}. ` +
          `Correct the address, or choose a demo to run it without the address's settings.`;
    }
  }
  const first = lines.find((l) => !l.startsWith('Try ')) || 'its settings were refused';
  return `${name} could not start: ${first.replace(/^[^:]+: /, '')}. Choose a demo to run it ` +
      'without the address\'s settings.';
}

// Why a module could not be loaded or run, in words.
function failureMessage(name, error, started) {
  const text = String(error && error.message ? error.message : error);
  if (/unsafe-eval|Content Security Policy/i.test(text)) {
    return `The browser refused to run ${name}'s WebAssembly: this site's Content-Security-Policy ` +
        "must allow it (script-src 'self' 'wasm-unsafe-eval'). Whoever serves the page can change " +
        `that; the README lists what the page needs. (${text})`;
  }
  if (started) return `${name} stopped: ${text}. Choose a demo to run it again.`;
  if (/CompileError|LinkError/.test(text)) {
    return `${name} could not be loaded: its WebAssembly file is damaged or is not one (${text}). ` +
        'Reload the page, or choose the demo again.';
  }
  return `${name} could not be loaded: ${text}. Check the connection and choose it again.`;
}

// Lets go of the run: it ends at its next tick (or at once when it cannot
// be reached), and nothing of it stays alive.
async function leave() {
  const run = current;
  current = null;
  if (!run) return;
  if (run.download) run.download.abort();
  if (!run.ended && run.module && !run.aborted) {
    try {
      run.module._web_leave();
    } catch (e) {
      run.finish(-1);
    }
    // A run that does not end soon is dropped all the same.
    await Promise.race([run.done, new Promise((resolve) => setTimeout(resolve, 1000))]);
  }
  release(run);
}

function release(run) {
  if (run.module && run.module.webRelease) run.module.webRelease();
  run.module = null;
}

// What the picture is, for screen readers: its label, and in text mode
// the text screen as text.
function describePicture(run, what) {
  const label = run ? `${run.name}: ${what}` : "The demo's screen";
  const viewCanvas = view.canvas;
  if (viewCanvas.getAttribute('aria-label') !== label) viewCanvas.setAttribute('aria-label', label);
}

function readScreenText(run) {
  if (!run || !run.module || !run.text) {
    if (!run || !run.text) screenText.textContent = '';
    return;
  }
  const text = run.module.UTF8ToString(run.module._web_screen_text());
  if (screenText.textContent !== text) screenText.textContent = text;
}

// The picture shown, as the Screenshot saves it; kept at the end of a run,
// whose module is then let go.
function shotOf(run) {
  if (!run) return null;
  if (!run.module) return run.lastShot || null;
  const m = run.module;
  const at = m._web_shot();
  if (!at) return run.lastShot || null;
  const [width, height, palette, unitsX, unitsY, tick] = m.HEAP32.subarray(at >> 2, (at >> 2) + 6);
  const bytes = palette ? 768 + width * height : width * height * 3;
  return {width, height, palette: !!palette, unitsX, unitsY, tick,
    data: m.HEAPU8.slice(at + 24, at + 24 + bytes)};
}

function describeEnd(run, code, stoppedTick) {
  const {name} = run;
  document.body.dataset.exit = code;
  if (stoppedTick >= 0) {
    document.title = 'stopped at ' + stoppedTick;
    setStatus(`${name}: stopped at tick ${stoppedTick}, as its shot of that tick shows it`);
    announce(`${name} stopped at tick ${stoppedTick}`);
    return;
  }
  if (run.deterministic) document.title = `${name} ended with status ${code}`;
  else document.title = `VGA demos: ${name} (ended)`;
  if (code === 64) {
    showMessage(usageMessage(name, run.errors));
    setStatus(`${name}: not started`);
  } else if (code === 0) {
    setStatus(`${name} has ended. Choose a demo to run it again.`);
  } else if (code === 255) {
    setStatus(`${name} was stopped (Ctrl-Break).`);
  } else {
    const cause = run.errors.filter((l) => !/^Runtime error/.test(l)).join(' ') || 'no cause given';
    setStatus(`${name} stopped with run-time error ${code}: ${cause.replace(/^[^:]+: /, '')}`);
  }
  if (code !== 64) announce(status.textContent);
}

// The farthest t= a page opens: some 40,000 to 70,000 ticks a second on a
// desktop, a seek to it takes up to half a minute (the run goes there as
// fast as it can, in the browser's turns, its progress shown; choosing a
// demo stops it).
const kFarthestTick = 1000000;

// Downloads a module's WebAssembly, the progress shown in the picture's
// place; a new choice aborts it.
async function download(run, url, size) {
  const response = await fetch(url, {signal: run.download.signal, credentials: 'same-origin'});
  if (!response.ok) throw new Error(`the server answered ${response.status} for ${url.replace(/[?].*/, '')}`);
  if (!response.body || !size) return response.arrayBuffer();
  const reader = response.body.getReader();
  const parts = [];
  let received = 0, shown = -1;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    parts.push(value);
    received += value.length;
    const fraction = Math.min(1, received / size);
    if (Math.floor(fraction * 20) !== shown && current === run) {
      shown = Math.floor(fraction * 20);
      loading.bar.value = fraction;
      loading.text.textContent = `Loading ${run.name}: ${(received / 1048576).toFixed(1)} of ` +
          `${(size / 1048576).toFixed(1)} MB`;
    }
  }
  const bytes = new Uint8Array(received);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes.buffer;
}

async function start(name, intoPicture = false) {
  await leave();
  if (!kDemos.includes(name)) {
    showMessage(`There is no demo called "${name}". Choose one of ${kDemos.join(', ')}.`);
    setStatus('');
    return;
  }
  for (const b of document.querySelectorAll('#chooser button'))
    b.setAttribute('aria-pressed', String(b.dataset.demo === name));
  setStatus(name + ': loading…');
  showMessage('');
  view.clear();
  study.reset(name);
  timeline.end();
  delete document.body.dataset.exit;
  document.title = 'VGA demos: ' + name;
  history.replaceState(null, '', addressFor(name));
  const far = queryArgs.has('t') && /^\d+$/.test(queryArgs.get('t')) && Number(queryArgs.get('t')) > kFarthestTick;
  if (far) {
    showMessage(`The address's t= is too far: it takes a tick from 0 to ${kFarthestTick} ` +
        `(${Math.round(kFarthestTick / kRetraceHz / 3600)} hours of the demo), for example t=700. ` +
        'Correct the address, or choose a demo to run it without the address\'s settings.');
    setStatus(`${name}: not started`);
    queryArgs = new URLSearchParams();
    return;
  }
  const run = {name, module: null, realTime: false, ended: false, aborted: false, errors: [],
    deterministic: deterministic(), stop: queryArgs.get('stop'), download: new AbortController(),
    intoPicture, seekTo: queryArgs.has('t') && !deterministic() ? Number(queryArgs.get('t')) : 0};
  run.done = new Promise((resolve) => {
    run.finish = (code) => {
      run.ended = true;
      resolve(code);
    };
  });
  current = run;
  screenText.textContent = '';
  describePicture(null);
  const fail = (error) => {
    if (current === run && !(run.download && run.download.signal.aborted)) {
      current = null;
      showMessage(failureMessage(name, error, run.started));
      setStatus(name + (run.started ? ': stopped' : ': not loaded'));
      document.title = 'VGA demos: ' + name + (run.started ? ' (stopped)' : ' (not loaded)');
    }
    loading.box.hidden = true;
    run.aborted = true;
    run.finish(-1);
    release(run);
  };
  let module;
  try {
    loading.text.textContent = `Loading ${name}…`;
    loading.bar.value = 0;
    // Shown only when the download takes a while.
    const showLoading = setTimeout(() => {
      if (current === run && !run.module) loading.box.hidden = false;
    }, 300);
    let factory, wasm;
    try {
      [factory, wasm] = await Promise.all([
        import(`./${name}.js?v=${kVersion}`).then((m) => m.default),
        download(run, `${name}.wasm?v=${kVersion}`, kSizes[name]),
      ]);
    } finally {
      clearTimeout(showLoading);
      if (current === run) loading.box.hidden = true;
    }
    if (current !== run) return;
    run.download = null;
    module = await factory({
      canvas,
      wasmBinary: wasm,
      speaker: run.deterministic ? null : speaker,
      print: (line) => console.log(name + ': ' + line),
      printErr: (line) => {
        console.warn(name + ': ' + line);
        run.errors.push(line);
      },
      preRun: [(m) => {
        // pointcloud reads its point files from the working folder.
        if (m.FS.analyzePath('/data').exists) m.FS.chdir('/data');
      }],
      onDisplayStart: (realTime) => {
        run.started = true;
        run.realTime = realTime;
        if (current !== run) return;
        timeline.begin(run);
        describePicture(run, realTime ? 'the animation' : 'running on the virtual clock');
        setStatus(realTime ? `${name}: any key, click or tap ends the animation`
          : `${name}: running on the virtual clock` + (run.stop ? ` to tick ${run.stop}` : ''));
        announce(realTime ? `${name} is running` : `${name} is running on the virtual clock`);
      },
      onPicture: (rgba, width, height, first, last, tick) => {
        if (current !== run) return;
        view.show(rgba, width, height, first, last, tick);
        timeline.shown(tick);
        const text = width === 720;
        if (text !== run.text) {
          run.text = text;
          if (!text) screenText.textContent = '';
          describePicture(run, text ? 'the end screen, in text mode (its text follows)' : 'the animation');
          if (!run.realTime) return;
          if (text) announce(`${name}: the end screen`);
          if (timeline.paused) return;  // the pause's words stand
          setStatus(text ? `${name}: the end screen; a key, click or tap ends it`
            : `${name}: any key, click or tap ends the animation`);
        }
      },
      onStudy: (json) => {
        if (current === run) study.update(json, name);
      },
      onFollow: () => {
        if (current !== run) return;
        timeline.followed();
        readScreenText(run);
      },
      onProgress: (tick) => {
        if (current !== run) return;
        if (run.seekTo > 0) {
          // A link's moment: gone to on the virtual clock.
          const done = Math.min(100, Math.floor((100 * tick) / run.seekTo));
          setStatus(`${name}: going to tick ${run.seekTo}, at tick ${tick} (${done}%); choose a demo to stop`);
        } else if (!run.realTime) {
          setStatus(`${name}: running on the virtual clock, at tick ${tick}` + (run.stop ? ` of ${run.stop}` : ''));
        }
        // (A seek of a run in real time: parts() tells how far it is.)
      },
      onStatus: (text, tick) => {
        if (current === run) timeline.status(text, tick);
      },
      onTimeline: (state) => {
        if (current === run) timeline.parts(state);
      },
      onDisplayEnd: (code, stoppedTick) => {
        run.finish(code);
        timeline.end();
        run.lastShot = shotOf(run);
        if (current === run) {
          readScreenText(run);
          describeEnd(run, code, stoppedTick);
        }
        release(run);
      },
      onAbort: (what) => {
        console.warn(name + ' stopped: ' + what);
        // Inside the factory the rejection tells; later this is the news.
        if (run.module) fail(what);
      },
    });
  } catch (e) {
    fail(e);
    return;
  }
  if (current !== run || run.aborted) {
    // Left while it loaded.
    run.module = module;
    release(run);
    return;
  }
  run.module = module;
  // Chosen by a click or a tap, the keys go to the picture (chosen from the
  // keyboard the focus stays, and Tab goes on to the picture).
  if (run.intoPicture) picture.focus();
  let code;
  try {
    code = module.callMain(argumentsFor());
  } catch (e) {
    fail(e);
    return;
  }
  if (!run.started && !run.ended) {
    // The run ended before it had a display (a bad command line).
    run.finish(code);
    describeEnd(run, code, -1);
    if (code === 64) queryArgs = new URLSearchParams();
    release(run);
  }
}

// Runs are started one after another: a failed one leaves the next free,
// and a new choice ends the download of the one before.
function choose(name, fresh = false, intoPicture = false) {
  if (current && current.download) current.download.abort();
  if (fresh) {
    // From the chooser: the demo's own start, not the address's moment.
    queryArgs = new URLSearchParams([...params].filter(([k]) => kPageParams.includes(k)));
  }
  starting = starting.then(() => start(name, intoPicture)).catch((e) => {
    console.error(e);
    showMessage(failureMessage(name, e));
  });
  return starting;
}

// A key for the program: KeyboardEvent.code, the character typed (or the
// key's name) and modifiers. Returns what the program made of it.
const keyCodeEncoder = new TextEncoder();
function sendKey(code, key, modifiers) {
  const run = current;
  if (!run || !run.realTime || run.ended || !run.module) return 0;
  const m = run.module;
  const buffer = m._web_key_code_buffer();
  const {written} = keyCodeEncoder.encodeInto(code, m.HEAPU8.subarray(buffer, buffer + 63));
  m.HEAPU8[buffer + written] = 0;
  const chars = [...key];
  const keyChar = chars.length === 1 ? chars[0].codePointAt(0) : 0;
  return m._web_key_down(keyChar, modifiers);
}

// Keys while a real-time demo runs are the program's when the picture (or
// nothing) has the focus: the page keeps from the browser every key the
// program takes (F5, the arrows, Space, ...). Esc and then Tab leaves the
// picture for the page's buttons.
let escapeAt = -Infinity;
window.addEventListener('keydown', (e) => {
  speaker.start();
  const target = document.activeElement;
  if (target !== picture && target !== document.body && target !== null) return;
  // As in the window, Ctrl+F5 is the page's Screenshot, never the demo's.
  if (e.code === 'F5' && e.ctrlKey && !e.altKey) {
    e.preventDefault();
    if (!e.repeat) screenshot();
    return;
  }
  // With the focus nowhere (the page just opened) Tab goes to the page's
  // buttons, the chooser first; on the picture it is the demo's key.
  if (e.code === 'Tab' && target !== picture) return;
  if (e.code === 'Tab' && performance.now() - escapeAt < 2000) {
    escapeAt = -Infinity;
    return;
  }
  escapeAt = e.code === 'Escape' ? performance.now() : -Infinity;
  const modifiers = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.shiftKey ? 4 : 0) |
      (e.getModifierState('AltGraph') ? 8 : 0);
  if (timeline.key(e)) {
    e.preventDefault();
    return;
  }
  const action = sendKey(e.code, e.key, modifiers);
  if (action === 3) toggleFullscreen();
  if (action !== 0) e.preventDefault();
});
window.addEventListener('pointerdown', () => speaker.start());

// A click or a tap on the picture is the space bar.
picture.addEventListener('pointerdown', (e) => {
  if (e.button !== 0) return;
  speaker.start();
  picture.focus();
  if (sendKey('Space', ' ', 0) !== 0) e.preventDefault();
});
for (const b of document.querySelectorAll('#keys button')) {
  b.addEventListener('click', (e) => {
    speaker.start();
    sendKey(b.dataset.code, b.dataset.key, b.dataset.ctrl ? 1 : 0);
    // Clicked or tapped, the keyboard goes back to the picture; reached by
    // Tab, the focus stays.
    if (e.detail > 0) picture.focus();
  });
}

// The timeline under the picture, for a demo running in real time. The run
// tells its state ("paused at tick N", "speed 2x"); the controls ask it
// through web_timeline (0 play, 1 pause, 2 a tick back, 3 a tick forward,
// 4 to a tick, 5 a speed).
const timeline = {
  box: document.getElementById('timeline'),
  play: document.getElementById('tl-play'),
  position: document.getElementById('tl-position'),
  time: document.getElementById('tl-time'),
  speed: document.getElementById('tl-speed'),
  moment: document.getElementById('tl-moment'),
  run: null,
  paused: false,
  wasPaused: false,
  tick: 0,
  furthest: 0,
  dragging: false,

  begin(run) {
    this.run = run.realTime ? run : null;
    this.reveal(!!this.run);
    this.paused = this.wasPaused = this.seeking = false;
    this.lastSpeed = '1';
    this.lastNote = '';
    this.tick = this.furthest = 0;
    this.moment.hidden = true;
    this.speed.value = '1';
    this.show();
  },
  end() {
    this.run = null;
    this.reveal(false);
  },
  // Shown or not, its room stays (a hidden one is not reached by Tab).
  reveal(on) {
    if (on) delete this.box.dataset.off;
    else this.box.dataset.off = '1';
    this.box.inert = !on;
  },
  send(control, value = 0) {
    const run = this.run;
    if (!run || run.ended || !run.module || current !== run) return;
    run.module._web_timeline(control, value);
  },
  // The picture of a tick has been shown.
  shown(tick) {
    if (!this.run || !(tick >= 0)) return;
    this.tick = tick;
    this.furthest = Math.max(this.furthest, tick);
  },
  // #screen has followed the picture: the readout moves with it, in the
  // same frame (each frame that changes the page costs the browser a style,
  // layout and paint pass, more than the run's own slice).
  followed() {
    if (this.run) this.show();
  },
  // The state in parts, at every change (before status() with the same
  // state as a title): a seek's progress, a passing note.
  parts(state) {
    const run = this.run;
    if (!run) return;
    if (state.state === 'seeking' && state.seekTarget >= 0) {
      // As the virtual clock's progress (onProgress) says it, which a
      // link's seek hears too.
      const span = Math.abs(state.seekTarget - state.seekFrom) || 1;
      const done = Math.round((100 * Math.abs(state.seekReached - state.seekFrom)) / span);
      setStatus(`${run.name}: going to tick ${state.seekTarget}, at tick ${state.seekReached} ` +
          `(${Math.min(100, done)}%); choose a demo to stop`);
      if (!this.seeking) announce(`${run.name}: going to tick ${state.seekTarget}`);
      this.seeking = true;
    } else {
      this.seeking = false;
      // A link's moment is reached: a seek after it is the timeline's.
      if (state.state === 'paused') run.seekTo = 0;
    }
    // A note stays with the state until it changes: told once.
    if (state.note && state.note !== this.lastNote) announce(state.note);
    this.lastNote = state.note;
  },
  status(text, tick) {
    this.box.dataset.status = text;
    // A seek's title ("seeking tick N of M"): its progress is parts()'s,
    // and the pause or the run it left stands until it arrives.
    if (/seeking tick/.test(text)) return;
    const m = /paused at tick (\d+)/.exec(text);
    this.paused = !!m;
    if (m) this.tick = Number(m[1]);
    const speed = /speed ([0-9.]+)x/.exec(text);
    this.speed.value = speed ? speed[1] : '1';
    // A paused run's title is its moment, as a stopped one's is.
    const name = this.run?.name;
    document.title = m ? 'paused at tick ' + m[1] : 'VGA demos: ' + name;
    if (m) {
      setStatus(`${name}: paused at tick ${m[1]}; the arrows or the buttons step, the slider ` +
          'seeks, any other key goes on');
      announce(`paused at tick ${m[1]}`);
      describePicture(this.run, `paused at tick ${m[1]}`);
    } else if (this.wasPaused) {
      const text = this.run.text;
      setStatus(text ? `${name}: the end screen; a key, click or tap ends it`
        : `${name}: any key, click or tap ends the animation`);
      announce(`${name} goes on`);
      describePicture(this.run, text ? 'the end screen, in text mode (its text follows)' : 'the animation');
    }
    if (speed && speed[1] !== this.lastSpeed) announce(`speed ${speed[1]} times`);
    this.lastSpeed = speed ? speed[1] : '1';
    this.wasPaused = !!m;
    this.show();
  },
  show() {
    const play = this.paused ? 'Play' : 'Pause';
    if (this.play.textContent !== play) this.play.textContent = play;
    this.play.setAttribute('aria-pressed', String(this.paused));
    const max = Math.max(700, Math.ceil((this.furthest + 1) / 700) * 700);
    if (Number(this.position.max) !== max) this.position.max = max;
    if (!this.dragging) this.position.value = this.tick;
    this.label(this.dragging ? Number(this.position.value) : this.tick);
  },
  label(tick) {
    const text = `tick ${tick} · ${(tick / kRetraceHz).toFixed(2)} s`;
    if (this.time.textContent !== text) this.time.textContent = text;
  },
  seek(tick) {
    this.send(4, Math.max(0, Math.round(tick)));
  },
  // Keys while paused: the arrows step (Shift: a second), Home goes to the
  // start. Returns whether the key was the timeline's.
  key(e) {
    if (!this.run || !this.paused || e.ctrlKey || e.altKey) return false;
    if (e.code === 'ArrowLeft' || e.code === 'ArrowRight') {
      const step = (e.code === 'ArrowLeft' ? -1 : 1) * (e.shiftKey ? 70 : 1);
      this.seek(this.tick + step);
      return true;
    }
    if (e.code === 'Home') {
      this.seek(0);
      return true;
    }
    return false;
  },
  // The address of the moment shown: the demo, the seed, the keys so far and
  // the tick.
  link() {
    const run = this.run;
    if (!run || !run.module) return '';
    const [seed, keys] = run.module.UTF8ToString(run.module._web_moment()).split(' ');
    const parts = ['demo=' + encodeURIComponent(run.name)];
    if (seed && seed !== 'clock') parts.push('seed=' + seed);
    if (keys) parts.push('keys=' + keys);
    parts.push('t=' + this.tick);
    if (study.shown) parts.push('study=1');
    return location.origin + location.pathname + '?' + parts.join('&');
  },
};
document.getElementById('tl-play').addEventListener('click', () => {
  speaker.start();
  timeline.send(timeline.paused ? 0 : 1);
});
document.getElementById('tl-back').addEventListener('click', () => timeline.send(2));
document.getElementById('tl-forward').addEventListener('click', () => timeline.send(3));
// Dragged (by mouse, touch or the keyboard), the slider shows where it is;
// let go, the run goes there.
timeline.position.addEventListener('input', () => {
  timeline.dragging = true;
  timeline.label(Number(timeline.position.value));
});
timeline.position.addEventListener('change', () => {
  timeline.dragging = false;
  timeline.seek(Number(timeline.position.value));
});
timeline.speed.addEventListener('change', () => timeline.send(5, Number(timeline.speed.value)));
document.getElementById('tl-link').addEventListener('click', async () => {
  const link = timeline.link();
  if (!link) return;
  timeline.moment.href = link;
  timeline.moment.textContent = link;
  timeline.moment.hidden = false;
  try {
    await navigator.clipboard.writeText(link);
    setStatus('Copied the link to tick ' + timeline.tick);
  } catch (e) {
    setStatus('The link to tick ' + timeline.tick + ' is under the timeline (the browser refused the clipboard)');
  }
  announce(status.textContent);
});

// The chooser's buttons are in the page (the build writes them); each runs
// its demo from its start.
for (const b of document.querySelectorAll('#chooser button')) {
  b.addEventListener('click', (e) => {
    speaker.start();
    choose(b.dataset.demo, true, e.detail > 0);
  });
}

// The Screenshot: the picture shown as the PNG file its --shot writes,
// named after the demo and the tick.
async function screenshot() {
  const run = current;
  const shot = shotOf(run);
  if (!shot) {
    setStatus('No picture to save yet');
    return;
  }
  const name = `${run.name}-tick${shot.tick}.png`;
  try {
    await savePng(shot, name);
    setStatus(`Saved ${name}`);
    announce(`Saved ${name}`);
  } catch (e) {
    setStatus(`No screenshot: ${e.message}`);
  }
}
document.getElementById('shot').addEventListener('click', screenshot);

// Mute: the speaker off for the rest of the visit (this tab, reloads too).
const mute = document.getElementById('mute');
function setMuted(muted) {
  speaker.muted = muted;
  mute.setAttribute('aria-pressed', String(muted));
  try {
    if (muted) sessionStorage.setItem('vga-demos-muted', '1');
    else sessionStorage.removeItem('vga-demos-muted');
  } catch (e) {
    // Storage refused (a private window's settings): muted for this page.
  }
}
try {
  setMuted(sessionStorage.getItem('vga-demos-muted') === '1');
} catch (e) {
  setMuted(false);
}
mute.addEventListener('click', () => {
  setMuted(!speaker.muted);
  announce(speaker.muted ? 'Sound off' : 'Sound on');
});

// The status line, shortened to two lines where room is short: a tap or a
// click shows the whole of it over the picture, and another hides it (a
// screen reader has all of it).
const statusFull = document.getElementById('status-full');
status.addEventListener('click', () => {
  const cut = status.scrollHeight > status.clientHeight + 1;
  statusFull.textContent = status.textContent;
  statusFull.hidden = !statusFull.hidden || !cut;
});
statusFull.addEventListener('pointerdown', (e) => e.stopPropagation());
statusFull.addEventListener('click', () => {
  statusFull.hidden = true;
});
new MutationObserver(() => {
  statusFull.textContent = status.textContent;
}).observe(status, {childList: true, characterData: true, subtree: true});
document.getElementById('fullscreen').addEventListener('click', () => {
  toggleFullscreen();
  picture.focus();
});
document.addEventListener('fullscreenchange', fit);
fit();

if (location.protocol !== 'file:') choose(params.get('demo') || kDemos[0]);

// Offline after the first visit: the service worker keeps the page and
// every demo (registered once the page has loaded, so that it does not
// hold up the first demo). A new build's worker waits until this page asks
// it to take over, and the page then loads again at once: the page and the
// demos it loads are always of one build.
if ('serviceWorker' in navigator) {
  window.addEventListener('load', async () => {
    const had = navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (had) location.reload();
    });
    try {
      const registration = await navigator.serviceWorker.register('sw.js');
      const takeOver = (worker) => {
        if (worker && navigator.serviceWorker.controller) worker.postMessage('take-over');
      };
      takeOver(registration.waiting);
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker?.addEventListener('statechange', () => {
          if (worker.state === 'installed') takeOver(worker);
        });
      });
    } catch (e) {
      console.warn('no offline copy: ' + e.message);
    }
  });
}
