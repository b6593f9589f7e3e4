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
import {kDemos, kRetraceHz} from './demos.js';
import {Speaker} from './speaker.js';
import {Study} from './study.js';
import {View} from './view.js';

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const picture = document.getElementById('picture');
const viewCanvas = document.getElementById('view');
const stage = document.getElementById('stage');
const controls = document.getElementById('controls');
const status = document.getElementById('status');
const message = document.getElementById('message');
const speaker = new Speaker('speaker_worklet.js');
// scaling=integer: whole blocks only, as the window's --scaling=integer.
const view = new View(viewCanvas, params.get('scaling') === 'integer');
window.demoSpeaker = speaker;  // for tests: its log of the blocks sent
window.demoView = view;        // for tests: the scaling, the tick shown
// study=1: the study panel (study.js) from the start, kept in Copy link.
const study = new Study(params, () => current?.module);
window.demoStudy = study;  // for tests: the moment shown

// The address's parameters for the programs, until they are found wrong;
// the chooser then runs the demos without them.
let queryArgs = params;
let current = null;  // the run: {name, module, realTime, ended, done, ...}
let starting = Promise.resolve();

function setStatus(text) {
  status.textContent = text;
  status.title = text;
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
function fit() {
  const ratio = window.devicePixelRatio || 1;
  let width, height;
  if (document.fullscreenElement === picture) {
    width = picture.clientWidth;
    height = picture.clientHeight;
  } else {
    const box = stage.getBoundingClientRect();
    const beside = getComputedStyle(stage).flexDirection === 'row';
    width = box.width - (beside ? controls.offsetWidth : 0);
    height = box.height - (beside ? 0 : controls.offsetHeight);
  }
  const deviceWidth = Math.max(4, Math.floor(Math.min(width, (height * 4) / 3) * ratio));
  viewCanvas.style.width = deviceWidth / ratio + 'px';
  viewCanvas.style.height = Math.round((deviceWidth * 3) / 4) / ratio + 'px';
}

// The canvas's backing store follows its size on the screen, device pixel
// for device pixel.
new ResizeObserver((entries) => {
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
}).observe(viewCanvas);
const refit = new ResizeObserver(fit);
refit.observe(stage);
refit.observe(controls);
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
  const parts = location.search.slice(1).split('&').filter((p) => p && !p.startsWith('demo='));
  if (queryArgs !== params) parts.length = 0;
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
          `Correct the address, or choose a demo above to run it without the address's settings.`;
    }
  }
  const first = lines.find((l) => !l.startsWith('Try ')) || 'its settings were refused';
  return `${name} could not start: ${first.replace(/^[^:]+: /, '')}. Choose a demo above to run it ` +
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

function describeEnd(run, code, stoppedTick) {
  const {name} = run;
  document.body.dataset.exit = code;
  if (stoppedTick >= 0) {
    document.title = 'stopped at ' + stoppedTick;
    setStatus(`${name}: stopped at tick ${stoppedTick}, as its shot of that tick shows it`);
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
}

async function start(name) {
  await leave();
  if (!kDemos.includes(name)) {
    showMessage(`There is no demo called "${name}". Choose one of ${kDemos.join(', ')} above.`);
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
  const run = {name, module: null, realTime: false, ended: false, aborted: false, errors: [],
    deterministic: deterministic(), stop: queryArgs.get('stop')};
  run.done = new Promise((resolve) => {
    run.finish = (code) => {
      run.ended = true;
      resolve(code);
    };
  });
  current = run;
  const fail = (error) => {
    if (current === run) {
      current = null;
      showMessage(failureMessage(name, error, run.started));
      setStatus(name + (run.started ? ': stopped' : ': not loaded'));
      document.title = 'VGA demos: ' + name + (run.started ? ' (stopped)' : ' (not loaded)');
    }
    run.aborted = true;
    run.finish(-1);
    release(run);
  };
  let module;
  try {
    const factory = (await import('./' + name + '.js')).default;
    if (current !== run) return;
    module = await factory({
      canvas,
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
        setStatus(realTime ? `${name}: any key, click or tap ends the animation`
          : `${name}: running on the virtual clock` + (run.stop ? ` to tick ${run.stop}` : ''));
      },
      onPicture: (rgba, width, height, first, last, tick) => {
        if (current !== run) return;
        view.show(rgba, width, height, first, last, tick);
        timeline.shown(tick);
        const text = width === 720;
        if (run.realTime && text !== run.text) {
          run.text = text;
          if (timeline.paused) return;  // the pause's words stand
          setStatus(text ? `${name}: the end screen; a key, click or tap ends it`
            : `${name}: any key, click or tap ends the animation`);
        }
      },
      onStudy: (json) => {
        if (current === run) study.update(json, name);
      },
      onFollow: () => {
        if (current === run) timeline.followed();
      },
      onProgress: (tick) => {
        if (current === run)
          setStatus(`${name}: running on the virtual clock, at tick ${tick}` + (run.stop ? ` of ${run.stop}` : ''));
      },
      onStatus: (text, tick) => {
        if (current === run) timeline.status(text, tick);
      },
      onDisplayEnd: (code, stoppedTick) => {
        run.finish(code);
        timeline.end();
        if (current === run) describeEnd(run, code, stoppedTick);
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
  // Chosen on the page, the keys go to the picture (at the start they go
  // there with the focus nowhere).
  if (document.activeElement !== document.body) picture.focus();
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

// Runs are started one after another: a failed one leaves the next free.
function choose(name) {
  starting = starting.then(() => start(name)).catch((e) => {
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
    this.box.hidden = !this.run;
    this.paused = this.wasPaused = false;
    this.tick = this.furthest = 0;
    this.moment.hidden = true;
    this.speed.value = '1';
    this.show();
  },
  end() {
    this.run = null;
    this.box.hidden = true;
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
  status(text, tick) {
    const m = /paused at tick (\d+)/.exec(text);
    this.box.dataset.status = text;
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
    } else if (this.wasPaused) {
      setStatus(`${name}: any key, click or tap ends the animation`);
    }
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
});

const chooser = document.getElementById('chooser');
for (const name of kDemos) {
  const b = document.createElement('button');
  b.type = 'button';
  b.dataset.demo = name;
  b.textContent = name;
  b.addEventListener('click', () => {
    speaker.start();
    choose(name);
  });
  chooser.append(b);
}
document.getElementById('fullscreen').addEventListener('click', () => {
  toggleFullscreen();
  picture.focus();
});
document.addEventListener('fullscreenchange', fit);
fit();

if (location.protocol !== 'file:') choose(params.get('demo') || kDemos[0]);

// Offline after the first visit: the service worker keeps the page and
// every demo (registered once the page has loaded, so that it does not
// hold up the first demo).
if ('serviceWorker' in navigator) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('no offline copy: ' + e.message));
  });
}
