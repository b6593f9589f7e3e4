// SPDX-License-Identifier: MIT
// The page: a chooser, one canvas, and the run of the chosen demo. Each demo
// is its own WebAssembly module, started afresh for every run.
//
// index.html?demo=NAME runs NAME in real time. With keys=LIST or stop=TICK
// (and seed=N) it runs on the virtual clock as fast as it can, as the
// programs do with --display=none: LIST as --keys, TICK as --stop. The
// canvas then holds what --shot=TICK shows, and the title reads
// "stopped at TICK".
import {Speaker} from './speaker.js';

const kDemos = ['pointcloud', 'plasmascroll', 'glowblobs'];
const params = new URLSearchParams(location.search);
const deterministic = params.has('keys') || params.has('stop');
const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const status = document.getElementById('status');
const speaker = new Speaker('speaker_worklet.js');
window.demoSpeaker = speaker;  // for tests: its log of the blocks sent

let current = null;  // {name, module, realTime, done}
let starting = null;

function setStatus(text) {
  status.textContent = text;
}

// The 4:3 screen, as large as the stage allows.
function fit() {
  const box = stage.getBoundingClientRect();
  const width = Math.floor(Math.min(box.width, (box.height * 4) / 3));
  canvas.style.width = width + 'px';
  canvas.style.height = Math.floor((width * 3) / 4) + 'px';
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    stage.requestFullscreen().catch((e) => setStatus('no fullscreen: ' + e.message));
  }
}

function argumentsFor() {
  const args = [];
  if (deterministic) {
    args.push('--display=none');
    if (params.has('keys')) args.push('--keys=' + params.get('keys'));
    if (params.has('stop')) args.push('--stop=' + params.get('stop'));
  }
  if (params.has('seed')) args.push('--seed=' + params.get('seed'));
  return args;
}

async function leave() {
  if (!current) return;
  const run = current;
  current = null;
  if (!run.ended) run.module._web_leave();
  await run.done;
}

async function start(name) {
  if (!kDemos.includes(name)) name = kDemos[0];
  await leave();
  for (const b of document.querySelectorAll('#chooser button'))
    b.setAttribute('aria-pressed', String(b.dataset.demo === name));
  setStatus(name + ': loading');
  document.title = 'VGA demos: ' + name;
  const factory = (await import('./' + name + '.js')).default;
  const run = {name, module: null, realTime: false, ended: false, done: null};
  run.done = new Promise((resolve) => {
    run.finish = resolve;
  });
  run.module = await factory({
    canvas,
    speaker: deterministic ? null : speaker,
    print: (line) => console.log(name + ': ' + line),
    printErr: (line) => {
      console.warn(name + ': ' + line);
      setStatus(line);
    },
    preRun: [(m) => {
      // pointcloud reads its point files from the working folder.
      if (m.FS.analyzePath('/data').exists) m.FS.chdir('/data');
    }],
    onDisplayStart: (realTime) => {
      run.started = true;
      run.realTime = realTime;
      setStatus(name + (realTime ? ': any key ends the animation' : ': running'));
    },
    onDisplayEnd: (code, stoppedTick) => {
      run.ended = true;
      if (stoppedTick >= 0) {
        document.title = 'stopped at ' + stoppedTick;
        setStatus(name + ': stopped at tick ' + stoppedTick);
      } else {
        document.title = name + ' ended with status ' + code;
        setStatus(name + ': ended with status ' + code);
      }
      run.finish(code);
    },
    onAbort: (what) => {
      run.ended = true;
      console.error(name + ' stopped: ' + what);
      run.finish(-1);
    },
  });
  current = run;
  history.replaceState(null, '', '?' + new URLSearchParams({...Object.fromEntries(params), demo: name}));
  canvas.focus();
  const code = run.module.callMain(argumentsFor());
  if (!run.started && !run.ended) {
    // The run ended before it had a display (a bad command line).
    run.ended = true;
    document.title = name + ' ended with status ' + code;
    run.finish(code);
  }
}

// Keys while a real-time demo runs are the program's: the page keeps from
// the browser every key the program takes (F5, the arrows, Space, ...).
const keyCodeEncoder = new TextEncoder();
window.addEventListener('keydown', (e) => {
  speaker.start();
  const run = current;
  if (!run || !run.realTime || run.ended) return;
  if (e.target instanceof HTMLButtonElement && (e.key === 'Enter' || e.key === ' ')) return;
  const m = run.module;
  const buffer = m._web_key_code_buffer();
  const view = m.HEAPU8.subarray(buffer, buffer + 63);
  const {written} = keyCodeEncoder.encodeInto(e.code, view);
  m.HEAPU8[buffer + written] = 0;
  const chars = [...e.key];
  const keyChar = chars.length === 1 ? chars[0].codePointAt(0) : 0;
  const modifiers = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.shiftKey ? 4 : 0) |
      (e.getModifierState('AltGraph') ? 8 : 0);
  const action = m._web_key_down(keyChar, modifiers);
  if (action === 3) toggleFullscreen();
  if (action !== 0) e.preventDefault();
});
window.addEventListener('pointerdown', () => speaker.start());

for (const b of document.querySelectorAll('#chooser button')) {
  b.addEventListener('click', () => {
    speaker.start();
    starting = (starting || Promise.resolve()).then(() => start(b.dataset.demo));
  });
}
document.getElementById('fullscreen').addEventListener('click', () => {
  toggleFullscreen();
  canvas.focus();
});
window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);
fit();
starting = start(params.get('demo') || kDemos[0]);
