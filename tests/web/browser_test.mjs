// SPDX-License-Identifier: MIT
// The web page in Debian's Chromium, headless, against the programs' own
// headless runs:
//  - in the deterministic mode (?demo=&keys=&stop=), the canvas at chosen
//    ticks and at the end equals the --shot PNG of the same tick, pixel for
//    pixel;
//  - in real time, keys typed into the page end the animation (F5 among
//    them, which must not reload the page) and the end screen appears as
//    the headless run shows it;
//  - the timeline: t= opens the demo paused at that tick, its canvas the
//    --shot of it; the controls step, seek and link to the moment shown, by
//    mouse and by touch;
//  - the page logs no console errors.
// Usage: node browser_test.mjs SITE_DIR NATIVE_BUILD_DIR DATA_DIR
// Exits 77 (skipped) when Chromium or the page is missing.
import {spawnSync} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {readPng} from './png.mjs';
import {kPagePolicy, serve, startUp} from './start.mjs';

const [site, build, data] = process.argv.slice(2);
const {chromium, puppeteer} = await startUp(site, 'index.html', 'web page');

let failures = 0;
function fail(message) {
  console.log('FAIL: ' + message);
  ++failures;
}

// The page's folder over HTTP, as any static host serves it: with ?csp=strict
// under a policy that leaves WebAssembly out, for the page's message, with
// ?csp=page under the one the README gives.
const {server, origin} = await serve(site, (url) => {
  const csp = url.searchParams.get('csp');
  return csp === 'strict' ? "script-src 'self'" : csp === 'page' ? kPagePolicy : '';
});

// A headless run of the native program; returns the folder of its shots.
const work = mkdtempSync(join(tmpdir(), 'web-test-'));
let runs = 0;
function headless(program, args, status = 0) {
  const dir = join(work, String(++runs));
  cpSync(data, dir, {recursive: true});
  const result = spawnSync(join(build, program, program), ['--display=none', ...args],
      {cwd: dir, encoding: 'utf8', timeout: 60000});
  if (result.status !== status) fail(`${program} ${args.join(' ')}: exit ${result.status} ${result.stderr}`);
  return dir;
}

// webgl false: a browser without it, where the view takes its 2D way.
function launch(webgl = true) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // SwiftShader's WebGL for the scaled view, composited as with a GPU.
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader',
      '--use-angle=swiftshader', '--ignore-gpu-blocklist', '--enable-gpu-rasterization',
      ...(webgl ? [] : ['--disable-3d-apis'])],
  });
}
const browser = await launch();

// A page that goes to the server for every file: the page's service
// worker would serve them from its cache, past a test's refusals and
// headers (the offline test has it).
async function newPage(inBrowser = browser) {
  const page = await inBrowser.newPage();
  await page.setBypassServiceWorker(true);
  return page;
}

// allowRefused: a test refuses some requests, which the console reports.
async function openPage(query, inBrowser = browser, allowRefused = false) {
  const page = await newPage(inBrowser);
  await page.setViewport({width: 1000, height: 800});
  page.on('console', (m) => {
    if (m.type() === 'error' && !(allowRefused && m.text().startsWith('Failed to load resource')))
      fail(`${query}: console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => fail(`${query}: page error: ${e.message}`));
  await page.goto(origin + '/index.html?' + query);
  return page;
}

async function canvasRgb(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Array(canvas.width * canvas.height * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    return {width: canvas.width, height: canvas.height, rgb};
  });
}

// The pixels that differ, and the box around them.
function difference(canvas, shot) {
  if (canvas.width !== shot.width || canvas.height !== shot.height)
    return {count: Infinity, text: `canvas ${canvas.width}x${canvas.height}, shot ${shot.width}x${shot.height}`};
  let count = 0, x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
  for (let i = 0; i < shot.width * shot.height; ++i) {
    const k = i * 3;
    if (canvas.rgb[k] !== shot.rgb[k] || canvas.rgb[k + 1] !== shot.rgb[k + 1] ||
        canvas.rgb[k + 2] !== shot.rgb[k + 2]) {
      ++count;
      const x = i % shot.width, y = Math.floor(i / shot.width);
      x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
    }
  }
  return {count, x0, y0, x1, y1, text: `${count} pixels differ in (${x0},${y0})-(${x1},${y1})`};
}

// Deterministic mode: each stop tick, and the end of the run, against the shots.
const kCases = [
  {program: 'pointcloud', keys: '700:a', stops: [1, 100, 650, 702]},
  {program: 'plasmascroll', keys: '400:a', seed: 1, stops: [1, 100, 399, 405]},
  {program: 'glowblobs', keys: '600:a', stops: [100, 599, 610]},
  {program: 'glowblobs', keys: '1500:up', seed: 5, stops: [1400]},
];
for (const c of kCases) {
  const common = ['--keys=' + c.keys, ...(c.seed !== undefined ? ['--seed=' + c.seed] : [])];
  const shots = headless(c.program, [...common, ...c.stops.map((t) => `--shot=${t}:s${t}.png`),
    '--shot=end:end.png']);
  const query = `demo=${c.program}&keys=${encodeURIComponent(c.keys)}` +
      (c.seed !== undefined ? `&seed=${c.seed}` : '');
  for (const stop of [...c.stops, 'end']) {
    const page = await openPage(query + (stop === 'end' ? '' : `&stop=${stop}`));
    const title = stop === 'end' ? `${c.program} ended with status 0` : `stopped at ${stop}`;
    try {
      await page.waitForFunction((t) => document.title === t, {timeout: 30000, polling: 100}, title);
      const diff = difference(await canvasRgb(page), readPng(join(shots, `${stop === 'end' ? 'end' : 's' + stop}.png`)));
      if (diff.count !== 0) fail(`${query} stop ${stop}: ${diff.text}`);
      else console.log(`ok ${c.program} ${c.keys} at ${stop}`);
    } catch (e) {
      fail(`${query} stop ${stop}: ${e.message} (title "${await page.title()}")`);
    }
    await page.close();
  }
}

// Keys as puppeteer names them, with "Control+" held around the last.
async function pressKey(page, key) {
  const parts = key.split('+');
  for (const modifier of parts.slice(0, -1)) await page.keyboard.down(modifier);
  await page.keyboard.press(parts[parts.length - 1]);
  for (const modifier of parts.slice(0, -1).reverse()) await page.keyboard.up(modifier);
}

// The 16-bit samples of a mono WAV file.
function readWavSamples(path) {
  const file = readFileSync(path);
  for (let at = 12; at + 8 <= file.length;) {
    const size = file.readUInt32LE(at + 4);
    if (file.toString('latin1', at, at + 4) === 'data') {
      const samples = [];
      for (let i = 0; i + 1 < size; i += 2) samples.push(file.readInt16LE(at + 8 + i));
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return [];
}

// The writer's click, 1 ms of 5000 Hz, as the Linux renderer forms it: a
// square wave averaged over each 48 kHz sample from phase 0, faded in and out
// over 6 samples; 48 or 49 samples long as the millisecond falls.
function clickShape(length, hz = 5000) {
  const cycle = 48000, half = cycle / 2;
  const highPart = (x) => Math.floor(x / cycle) * half + Math.min(x % cycle, half);
  const out = [];
  for (let i = 0, phase = 0; i < length; ++i, phase = (phase + hz) % cycle) {
    const wave = 2 * (highPart(phase + hz) - highPart(phase)) - hz;
    const level = Math.min(7, i + 1, length - i);
    out.push(Math.trunc((6000 * wave * level) / (hz * 7)));
  }
  return out;
}
const kClickShapes = [clickShape(48), clickShape(49)];

// The clicks in a headless WAV, where they follow each other with no gap:
// each is one of the shapes, silence between is skipped.
function countClicks(samples) {
  let count = 0;
  for (let i = 0; i < samples.length;) {
    if (samples[i] === 0) {
      ++i;
      continue;
    }
    // The longer shape first: the shorter one is not a prefix of it (the fade).
    const shape = [...kClickShapes].reverse().find((k) => k.every((v, j) => samples[i + j] === v));
    if (!shape) throw new Error(`the WAV has a sound at sample ${i} that is no click`);
    ++count;
    i += shape.length;
  }
  return count;
}

// Sounds as runs of samples parted by at least 10 ms of silence, trimmed.
const kGap = 480;
function clicksOfSamples(samples) {
  const clicks = [];
  let start = -1, last = -1;
  for (let i = 0; i <= samples.length; ++i) {
    const loud = i < samples.length && samples[i] !== 0;
    if (loud) {
      if (start < 0 || i - last > kGap) {
        if (start >= 0) clicks.push(samples.slice(start, last + 1));
        start = i;
      }
      last = i;
    }
  }
  if (start >= 0) clicks.push(samples.slice(start, last + 1));
  return clicks;
}

// The page's blocks, placed on the run's clock, as one signal.
function clicksOfBlocks(blocks) {
  if (blocks.length === 0) return [];
  const origin = blocks[0].first;
  const end = blocks[blocks.length - 1].first + blocks[blocks.length - 1].samples.length;
  const samples = new Array(end - origin).fill(0);
  for (const b of blocks) b.samples.forEach((v, i) => { samples[b.first - origin + i] = v; });
  return clicksOfSamples(samples);
}

// A bad command line from the address ends the run with the usage code.
{
  const page = await openPage('demo=glowblobs&keys=soon');
  try {
    await page.waitForFunction(() => document.title === 'glowblobs ended with status 64',
        {timeout: 30000, polling: 100});
    console.log('ok a bad key list ends with 64');
  } catch (e) {
    fail(`bad key list: ${e.message} (title "${await page.title()}")`);
  }
  await page.close();
}

// The chooser runs a demo from its start: the address's moment (keys,
// stop) is left behind, its page settings (scaling) kept.
{
  const page = await openPage('demo=glowblobs&keys=600:a,700:b&stop=1&scaling=integer');
  try {
    await page.waitForFunction(() => document.title === 'stopped at 1', {timeout: 30000, polling: 50});
    await page.click('button[data-demo="plasmascroll"]');
    await page.waitForFunction(() => location.search.startsWith('?demo=plasmascroll'), {timeout: 30000, polling: 50});
    const search = await page.evaluate(() => location.search);
    if (search !== '?demo=plasmascroll&scaling=integer') fail(`chooser: the address became ${search}`);
    else console.log(`ok the chooser starts afresh: ${search}`);
  } catch (e) {
    fail(`chooser address: ${e.message}`);
  }
  await page.close();
}

// The chooser leaves a running demo (it ends with 255) for another.
{
  const page = await openPage('demo=pointcloud');
  try {
    const status = (text) => page.waitForFunction(
        (t) => document.getElementById('status').textContent === t, {timeout: 30000, polling: 50}, text);
    await status('pointcloud: any key, click or tap ends the animation');
    await page.click('button[data-demo="plasmascroll"]');
    await status('plasmascroll: any key, click or tap ends the animation');
    if (!(await page.evaluate(() => location.search)).includes('demo=plasmascroll'))
      fail('chooser: the address does not name the demo chosen');
    console.log('ok the chooser switches demos');
  } catch (e) {
    fail(`chooser: ${e.message}`);
  }
  await page.close();
}

// Waits for the status line to start with text.
function statusStarts(page, text, timeout = 30000) {
  return page.waitForFunction((t) => document.getElementById('status').textContent.startsWith(t),
      {timeout, polling: 50}, text);
}
const kAnimating = ': any key, click or tap ends the animation';

// Each wrong address says what is wrong and what the parameter takes; so do
// a policy that forbids WebAssembly and a page opened from a file.
for (const c of [
  {query: 'demo=pointcloud&keys=garbage', words: ['keys=', 'bad item "garbage"', 'TICK:KEY']},
  {query: 'demo=pointcloud&stop=-1', words: ['stop=', '"-1" is not a tick number', '0 or more']},
  {query: 'demo=plasmascroll&seed=abc', words: ['seed=', 'from 0 to 4294967295']},
  {query: 'demo=unknown', words: ['no demo called "unknown"', 'pointcloud, plasmascroll, glowblobs']},
  {query: 'demo=glowblobs&csp=strict', words: ['Content-Security-Policy', "'wasm-unsafe-eval'"],
    errors: true},
  {file: true, words: ['cannot run from a file', 'serve-web.sh', 'http://127.0.0.1:8000/'], errors: true},
]) {
  const page = await newPage();
  if (!c.errors) page.on('pageerror', (e) => fail(`${c.query}: page error: ${e.message}`));
  await page.goto(c.file ? 'file://' + join(site, 'index.html') : origin + '/index.html?' + c.query);
  const what = c.query || 'file://';
  try {
    await page.waitForFunction(() => !document.getElementById('message').hidden, {timeout: 30000, polling: 50});
    const text = await page.evaluate(() => document.getElementById('message').textContent);
    const missing = c.words.filter((w) => !text.includes(w));
    if (missing.length > 0) fail(`${what}: the message "${text}" does not say ${missing.join(', ')}`);
    else console.log(`ok ${what}: "${text}"`);
  } catch (e) {
    fail(`${what}: no message (${e.message})`);
  }
  await page.close();
}
{
  // The chooser still works after a wrong address, without its settings.
  const page = await openPage('demo=pointcloud&stop=-1');
  try {
    await page.waitForFunction(() => !document.getElementById('message').hidden, {timeout: 30000, polling: 50});
    await page.click('button[data-demo="glowblobs"]');
    await statusStarts(page, 'glowblobs' + kAnimating);
    console.log('ok a wrong address leaves the chooser working');
  } catch (e) {
    fail(`after a wrong address: ${e.message}`);
  }
  await page.close();
}

// A failed load (the module's script or its WebAssembly refused) says so and
// leaves every button working: another demo runs, and the same one on a
// second try.
for (const refused of ['plasmascroll.wasm', 'plasmascroll.js', 'damaged plasmascroll.wasm']) {
  const page = await openPage('demo=glowblobs', browser, true);
  try {
    await statusStarts(page, 'glowblobs' + kAnimating);
    await page.setRequestInterception(true);
    // Refused until the page has said so (a module tries a damaged file a
    // second way).
    let refusing = true;
    page.on('request', (r) => {
      const damaged = refused.startsWith('damaged ');
      if (refusing && new URL(r.url()).pathname.endsWith('/' + refused.replace('damaged ', ''))) {
        if (damaged) r.respond({status: 200, contentType: 'application/wasm', body: Buffer.from('\0asm junk')});
        else r.abort();
      } else {
        r.continue();
      }
    });
    await page.click('button[data-demo="plasmascroll"]');
    await page.waitForFunction(() => !document.getElementById('message').hidden, {timeout: 30000, polling: 50});
    const text = await page.evaluate(() => document.getElementById('message').textContent);
    refusing = false;
    if (!text.startsWith('plasmascroll could not be loaded')) fail(`${refused} refused: the message is "${text}"`);
    await page.click('button[data-demo="pointcloud"]');
    await statusStarts(page, 'pointcloud' + kAnimating);
    if (await page.evaluate(() => !document.getElementById('message').hidden))
      fail(`${refused} refused: the message stays up over the next demo`);
    await page.click('button[data-demo="plasmascroll"]');
    await statusStarts(page, 'plasmascroll' + kAnimating);
    console.log(`ok ${refused} refused: "${text}", then both demos run`);
  } catch (e) {
    fail(`${refused} refused: ${e.message} (status "${await page.$eval('#status', (n) => n.textContent)}")`);
  }
  await page.close();
}

// Switching demos lets each run go whole: after 30 switches and a garbage
// collection the page holds the WebAssembly memory of one run, not of 31.
{
  const page = await newPage();
  page.on('pageerror', (e) => fail(`switch leak: page error: ${e.message}`));
  // Every module's memory, watched without keeping it alive.
  await page.evaluateOnNewDocument(() => {
    window.memories = [];
    for (const name of ['instantiate', 'instantiateStreaming']) {
      const original = WebAssembly[name];
      WebAssembly[name] = async (...args) => {
        const result = await original.apply(WebAssembly, args);
        for (const value of Object.values((result.instance || result).exports))
          if (value instanceof WebAssembly.Memory) window.memories.push(new WeakRef(value));
        return result;
      };
    }
  });
  await page.goto(origin + '/index.html?demo=glowblobs');
  try {
    const order = ['pointcloud', 'plasmascroll', 'glowblobs'];
    await statusStarts(page, 'glowblobs' + kAnimating);
    for (let i = 0; i < 30; ++i) {
      const name = order[i % 3];
      await page.click(`button[data-demo="${name}"]`);
      await statusStarts(page, name + kAnimating);
    }
    const cdp = await page.createCDPSession();
    await cdp.send('HeapProfiler.collectGarbage');
    // The references are let go in a task after the collection.
    await new Promise((resolve) => setTimeout(resolve, 100));
    await cdp.send('HeapProfiler.collectGarbage');
    const {made, alive, bytes} = await page.evaluate(() => {
      const live = window.memories.map((w) => w.deref()).filter((m) => m);
      return {made: window.memories.length, alive: live.length,
        bytes: live.reduce((sum, m) => sum + m.buffer.byteLength, 0)};
    });
    const mib = (bytes / 1048576).toFixed(0) + ' MiB';
    if (made !== 31 || alive !== 1) fail(`switch leak: of ${made} runs' memories ${alive} are alive (${mib})`);
    else console.log(`ok after 30 switches one run's memory is alive (${mib}) of ${made}`);
  } catch (e) {
    fail(`switch leak: ${e.message}`);
  }
  await page.close();
}

// A long run on the virtual clock gives the browser its turn: the page
// answers at once, shows how far the run is, and another demo can be
// chosen.
{
  const page = await openPage('demo=pointcloud&keys=99999990:a&stop=99999999');
  try {
    await statusStarts(page, 'pointcloud: running on the virtual clock, at tick');
    let slowest = 0;
    for (let i = 0; i < 20; ++i) {
      const before = Date.now();
      await page.evaluate(() => document.getElementById('status').textContent);
      slowest = Math.max(slowest, Date.now() - before);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const ticks = await page.$eval('#status', (n) => n.textContent);
    if (slowest > 200) fail(`a long run: the page took ${slowest} ms to answer`);
    const clicked = Date.now();
    await page.click('button[data-demo="glowblobs"]');
    // From the chooser it starts afresh, in real time.
    await statusStarts(page, 'glowblobs' + kAnimating, 5000);
    console.log(`ok a long run: the page answered within ${slowest} ms ("${ticks}"), ` +
        `another demo ran ${Date.now() - clicked} ms after the click`);
  } catch (e) {
    fail(`a long run: ${e.message}`);
  }
  await page.close();
}

// A phone: the picture takes the full width with the controls under it (on
// its side, the full height); a tap ends the animation, and taps end the
// end screen and the run.
{
  const own = await launch();
  const page = await newPage(own);
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  page.on('pageerror', (e) => fail(`phone: page error: ${e.message}`));
  await page.goto(origin + '/index.html?demo=pointcloud&seed=1');
  const boxes = () => page.evaluate(() => Object.fromEntries(['header', '#view', '#controls', '#chooser button']
      .map((q) => [q, document.querySelector(q).getBoundingClientRect().toJSON()])));
  try {
    await statusStarts(page, 'pointcloud' + kAnimating);
    const b = await boxes();
    if (Math.abs(b['#view'].width - 390) > 1 || b['#controls'].top < b['#view'].bottom - 1 ||
        b.header.height > b['#chooser button'].height * 1.6)
      fail(`phone: the picture is ${b['#view'].width}x${b['#view'].height}, the controls at ` +
          `${b['#controls'].top}, the header ${b.header.height} tall`);
    await page.tap('#picture');
    await statusStarts(page, 'pointcloud: the end screen', 10000);
    let taps = 1;
    while (await page.evaluate(() => document.body.dataset.exit === undefined)) {
      if (taps > 60) throw new Error('the run did not end after 60 taps');
      await page.tap('#picture');
      ++taps;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
    const code = await page.evaluate(() => document.body.dataset.exit);
    if (code !== '0') fail(`phone: the run ended with ${code}`);
    await page.setViewport({width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await new Promise((resolve) => setTimeout(resolve, 300));
    const side = (await boxes())['#view'];
    if (Math.abs(side.height - 390) > 1) fail(`phone on its side: the picture is ${side.width}x${side.height}`);
    console.log(`ok phone: taps ended the animation and, after ${taps} taps, the run; ` +
        `picture ${b['#view'].width}x${b['#view'].height.toFixed(0)}, on its side ` +
        `${side.width.toFixed(0)}x${side.height}`);
  } catch (e) {
    fail(`phone: ${e.message} (status "${await page.$eval('#status', (n) => n.textContent)}")`);
  }
  await own.close();
}

// The keys are the program's while the picture has the focus; Esc and then
// Tab leaves it for the page's buttons, which then have the keys.
{
  const page = await openPage('demo=glowblobs');
  try {
    await statusStarts(page, 'glowblobs' + kAnimating);
    await page.focus('#picture');
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement.tagName === 'BUTTON'))
      fail('keyboard: Tab alone went to a button');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => document.activeElement.tagName + ' ' + document.activeElement.textContent);
    if (!focused.startsWith('BUTTON')) fail(`keyboard: Esc and Tab moved the focus to ${focused}`);
    await statusStarts(page, 'glowblobs: the end screen', 10000);
    console.log(`ok keyboard: Esc ended the animation, Tab then went to ${focused}`);
  } catch (e) {
    fail(`keyboard: ${e.message}`);
  }
  await page.close();
}

// Under the policy the README gives, the page runs with its sound and its
// service worker; after that first visit it works offline, every demo.
{
  const own = await launch();
  const page = await own.newPage();
  page.on('console', (m) => {
    if (m.type() === 'error') fail(`offline: console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => fail(`offline: page error: ${e.message}`));
  try {
    await page.goto(origin + '/index.html?demo=glowblobs&csp=page');
    await statusStarts(page, 'glowblobs' + kAnimating);
    await page.click('footer');
    await page.waitForFunction(() => window.demoSpeaker.ready(), {timeout: 10000, polling: 50});
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 30000, polling: 100});
    await page.setOfflineMode(true);
    await page.reload();
    await statusStarts(page, 'glowblobs' + kAnimating);
    for (const name of ['pointcloud', 'plasmascroll']) {
      await page.click(`button[data-demo="${name}"]`);
      await statusStarts(page, name + kAnimating);
    }
    console.log('ok offline: the page and each demo after one visit, under the README\'s policy');
  } catch (e) {
    fail(`offline: ${e.message} (status "${await page.$eval('#status', (n) => n.textContent).catch(() => '')}")`);
  }
  await own.close();
}

// Every source pixel comes out the same size, within one device pixel, at
// each screen: a pattern of single pixels is drawn through the view, and
// the canvas is as many device pixels as it covers.
for (const screen of [
  {width: 1920, height: 1080, deviceScaleFactor: 1},
  {width: 1366, height: 768, deviceScaleFactor: 1},
  {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
  // Whole factors only: every block exactly the same size.
  {width: 1366, height: 768, deviceScaleFactor: 1, integer: true},
  // Without WebGL: two drawImage steps.
  {width: 1366, height: 768, deviceScaleFactor: 1, webgl: false},
]) {
  const {integer, webgl = true, ...viewport} = screen;
  const own = webgl ? null : await launch(false);
  const page = await newPage(own || browser);
  await page.setViewport(viewport);
  page.on('pageerror', (e) => fail(`pixels: page error: ${e.message}`));
  await page.goto(origin + '/index.html?demo=glowblobs&stop=1' + (integer ? '&scaling=integer' : ''));
  const what = `${screen.width}x${screen.height} at ${screen.deviceScaleFactor}x` + (integer ? ', whole factors' : '') +
      (webgl ? '' : ', without WebGL');
  const spread = integer ? 0 : 1;
  try {
    await page.waitForFunction(() => document.title === 'stopped at 1', {timeout: 30000, polling: 50});
    // The canvas takes its size from a resize observer, which a loaded
    // machine may run a few frames after the run has stopped.
    await page.waitForFunction(() => {
      const canvas = window.demoView.canvas, rect = canvas.getBoundingClientRect();
      return Math.abs(canvas.width - rect.width * devicePixelRatio) <= 0.5 &&
          Math.abs(canvas.height - rect.height * devicePixelRatio) <= 0.5;
    }, {timeout: 5000, polling: 50}).catch(() => {});
    const result = await page.evaluate((webgl) => {
      const view = window.demoView, canvas = view.canvas, gl = view.gl;
      if (!gl === webgl) return {error: `the view ${gl ? 'has' : 'lacks'} WebGL`};
      const rect = canvas.getBoundingClientRect();
      const ratio = devicePixelRatio;
      const out = {canvas: [canvas.width, canvas.height], css: [rect.width * ratio, rect.height * ratio],
        runs: {}};
      for (const [w, h] of [[320, 200], [720, 400]]) {
        // Pixels alternately black and white along both axes.
        const rgba = new Uint8Array(w * h * 4);
        for (let y = 0; y < h; ++y)
          for (let x = 0; x < w; ++x) rgba.fill((x + y) % 2 ? 255 : 0, (y * w + x) * 4, (y * w + x) * 4 + 4);
        view.show(rgba, w, h);
        let pixels;
        if (gl) {
          pixels = new Uint8Array(canvas.width * canvas.height * 4);
          gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        } else {
          pixels = view.context.getImageData(0, 0, canvas.width, canvas.height).data;
        }
        // The lengths of the runs of light and dark along a line, the blocks
        // cut by the edges left out.
        const runs = (count, at) => {
          const lengths = [];
          let length = 1;
          for (let i = 1; i < count; ++i) {
            if ((pixels[at(i)] > 127) === (pixels[at(i - 1)] > 127)) ++length;
            else lengths.push(length), length = 1;
          }
          return lengths.slice(1);
        };
        // Through the middle of a source pixel, away from the seams.
        const row = Math.floor((h / 2 + 0.5) * canvas.height / h);
        const column = Math.floor((w / 2 + 0.5) * canvas.width / w);
        const across = runs(canvas.width, (x) => (row * canvas.width + x) * 4);
        const down = runs(canvas.height, (y) => (y * canvas.width + column) * 4);
        out.runs[w] = [Math.min(...across), Math.max(...across), Math.min(...down), Math.max(...down),
          across.length, down.length];
      }
      return out;
    }, webgl);
    if (result.error) throw new Error(result.error);
    const problems = [];
    if (Math.abs(result.canvas[0] - result.css[0]) > 0.5 || Math.abs(result.canvas[1] - result.css[1]) > 0.5)
      problems.push(`the canvas is ${result.canvas} for ${result.css.map((v) => v.toFixed(1))} device pixels`);
    for (const [w, [minX, maxX, minY, maxY, nx, ny]] of Object.entries(result.runs)) {
      if (maxX - minX > spread || maxY - minY > spread || nx < w - 3 || ny < (w == 320 ? 197 : 397))
        problems.push(`${w}-wide pixels ${minX}-${maxX} wide and ${minY}-${maxY} tall (${nx}x${ny} seen)`);
    }
    if (problems.length > 0) fail(`pixels at ${what}: ${problems.join('; ')}`);
    else console.log(`ok pixels at ${what}: canvas ${result.canvas.join('x')}, ` +
        Object.entries(result.runs).map(([w, r]) => `${w}: ${r[0]}-${r[1]} x ${r[2]}-${r[3]}`).join(', '));
  } catch (e) {
    fail(`pixels at ${what}: ${e.message}`);
  }
  await page.close();
  if (own) await own.close();
}

// Real time: the picture fills the stage in 4:3; typed keys end the
// animation; the end screen is the headless one. Each in its own browser,
// so that each page is in front and gets its animation frames.
const kTyped = [
  {program: 'glowblobs', seed: 1, keys: ['a'], sound: true},
  // pointcloud's animation checks for Ctrl-Break (the others' do not).
  {program: 'pointcloud', seed: 1, keys: ['Control+Pause'], status: 255},
  {program: 'plasmascroll', seed: 1, keys: ['F5']},
  // An arrow key is read as two codes; the second would answer pointcloud's
  // last key read at once, so a letter ends its animation.
  {program: 'pointcloud', seed: 1, keys: ['a']},
];
// The clock in real time: 70.086 ticks a second against performance.now();
// a main thread held for 3 s (as a hidden tab or a stall holds it) is left
// out of the clock instead of being caught up in a burst of ticks.
async function clockTest() {
  const own = await launch();
  const page = await openPage('demo=glowblobs', own);
  // The tick shown, the time, and the tick #screen holds.
  const tick = () => page.evaluate(() =>
    [window.demoView.tick, performance.now(), Number(document.getElementById('screen').dataset.tick)]);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  try {
    await page.waitForFunction(() => window.demoView.tick > 0,
        {timeout: 30000, polling: 50});
    await pause(500);
    const [t0, ms0] = await tick();
    await pause(3000);
    const [t1, ms1, screen1] = await tick();
    // Playing, #screen follows the picture within a quarter of a second
    // (17.5 ticks) and a frame, which a loaded machine may make late.
    if (!(t1 - screen1 >= 0 && t1 - screen1 <= 35))
      fail(`clock: #screen holds tick ${screen1} while tick ${t1} is shown`);
    const expected = ((ms1 - ms0) * 70.086) / 1000;
    // The picture shown is of the latest tick due at an animation frame.
    if (Math.abs(t1 - t0 - expected) > 3)
      fail(`clock: ${t1 - t0} ticks shown in ${(ms1 - ms0).toFixed(0)} ms, ${expected.toFixed(1)} due`);
    else console.log(`ok clock: ${t1 - t0} ticks in ${(ms1 - ms0).toFixed(0)} ms`);
    await page.evaluate(() => {
      const start = performance.now();
      while (performance.now() - start < 3000) {}
    });
    await pause(500);
    const [t2, ms2] = await tick();
    const ran = ((ms2 - ms1 - 3000) * 70.086) / 1000;
    if (t2 - t1 > ran + 20)
      fail(`clock: ${t2 - t1} ticks over a 3 s stall and ${(ms2 - ms1 - 3000).toFixed(0)} ms of running`);
    else console.log(`ok clock: ${t2 - t1} ticks over a 3 s stall`);
  } catch (e) {
    fail('clock: ' + e.message);
  }
  await own.close();
}

await Promise.all([clockTest(), ...kTyped.map(async (c) => {
  const status = c.status ?? 0;
  const reference = c.status === 255 ? '--keys=1:ctrl-break' : '--keys=1:a';
  const dir = headless(c.program, [`--seed=${c.seed}`, reference, '--shot=end:end.png',
    '--audio-out=sound.wav'], status);
  const end = readPng(join(dir, 'end.png'));
  const own = await launch();
  const page = await openPage(`demo=${c.program}&seed=${c.seed}`, own);
  try {
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('any key'),
        {timeout: 30000, polling: 100});
    await new Promise((resolve) => setTimeout(resolve, 1000));
    // The picture fills the room the controls leave it, in 4:3.
    const box = await page.evaluate(() => {
      const r = document.getElementById('view').getBoundingClientRect();
      const s = document.getElementById('stage').getBoundingClientRect();
      const c = document.getElementById('controls').getBoundingClientRect();
      return {w: r.width, h: r.height, sw: s.width, sh: s.height - c.height};
    });
    if (Math.abs(box.w * 3 - box.h * 4) > 4 || (box.w < box.sw - 2 && box.h < box.sh - 2))
      fail(`${c.program}: the picture is ${box.w}x${box.h} in ${box.sw}x${box.sh}`);
    if (c.sound) {
      // A click starts the sound, as a person's would (not on the picture,
      // where it is a key); then every block the speaker sends is logged.
      await page.click('footer');
      await page.waitForFunction(() => window.demoSpeaker.ready(), {timeout: 10000, polling: 50});
      await page.evaluate(() => { window.demoSpeaker.log = []; });
    }
    for (const key of c.keys) await pressKey(page, key);
    if (status === 0) {
      // The end screen is typed in real time and then stays up, as in the
      // window, until one more key.
      const typing = Date.now();
      const deadline = typing + 120000;
      // Compared in the page, so that looking holds up its main thread
      // for a moment only (a long hold would pause the demo's clock).
      await page.evaluate((rgb) => { window.__expected = Uint8Array.from(atob(rgb), (ch) => ch.charCodeAt(0)); },
          end.rgb.toString('base64'));
      for (;;) {
        const diff = await page.evaluate((width, height) => {
          const canvas = document.getElementById('screen');
          if (canvas.width !== width || canvas.height !== height) return {count: -1};
          const rgba = canvas.getContext('2d').getImageData(0, 0, width, height).data;
          const expected = window.__expected;
          let count = 0, x0 = width, y0 = height, x1 = -1, y1 = -1;
          for (let i = 0; i < width * height; ++i) {
            if (rgba[i * 4] !== expected[i * 3] || rgba[i * 4 + 1] !== expected[i * 3 + 1] ||
                rgba[i * 4 + 2] !== expected[i * 3 + 2]) {
              ++count;
              const x = i % width, y = (i - x) / width;
              x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
            }
          }
          return {count, x0, y0, x1, y1};
        }, end.width, end.height);
        // Only the blinking cursor's cell may differ.
        if (diff.count === 0 || (diff.count > 0 && diff.x1 - diff.x0 < 9 && diff.y1 - diff.y0 < 16)) break;
        if (Date.now() > deadline) throw new Error(`no end screen: ${diff.count} pixels differ`);
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
      console.log(`${c.program}: the end screen stood after ${((Date.now() - typing) / 1000).toFixed(1)} s`);
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction((code) => document.body.dataset.exit === code,
        {timeout: 120000, polling: 250}, String(status));
    // Ctrl-Break ends the run where it is: only the exit status is known.
    const diff = status === 0 ? difference(await canvasRgb(page), end) : {count: 0};
    if (diff.count !== 0) fail(`${c.program} typed: end screen: ${diff.text}`);
    else console.log(`ok ${c.program}: typed ${c.keys.join(' ')}, ended with ${status}`);
    if (c.sound) {
      const log = await page.evaluate(() => window.demoSpeaker.log);
      const heard = clicksOfBlocks(log);
      const written = countClicks(readWavSamples(join(dir, 'sound.wav')));
      const shapes = new Set(kClickShapes.map((k) => k.join()));
      const odd = heard.filter((k) => !shapes.has(k.join()));
      if (heard.length !== written || odd.length > 0)
        fail(`${c.program}: the page played ${heard.length} clicks (${odd.length} unlike the ` +
            `renderer's), the WAV has ${written}`);
      else console.log(`ok ${c.program}: ${heard.length} clicks, each as the Linux renderer's`);
    }
  } catch (e) {
    fail(`${c.program} typed: ${e.message} (title "${await page.title()}")`);
  }
  await own.close();
})]);

// The timeline: t=TICK opens a real-time run paused at TICK, its canvas the
// shot of that tick and its title "paused at tick TICK"; the controls under
// the picture step, seek (the slider dragged), change the speed and copy the
// link to the moment shown, by mouse and by touch; each tick shown is its
// shot.
for (const touch of [false, true]) {
  const how = touch ? 'touch' : 'mouse';
  const page = await openPage('demo=plasmascroll&seed=1&t=300');
  if (touch) await page.setViewport({width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
  const press = (selector) => (touch ? page.tap(selector) : page.click(selector));
  // at TICK: paused there, the canvas the headless shot of it.
  const at = async (tick) => {
    await page.waitForFunction((t) => document.title === 'paused at tick ' + t &&
        document.getElementById('screen').dataset.tick === String(t), {timeout: 30000, polling: 50}, tick);
    const shots = headless('plasmascroll', ['--seed=1', `--shot=${tick}:s.png`, `--stop=${tick + 1}`]);
    const diff = difference(await canvasRgb(page), readPng(join(shots, 's.png')));
    if (diff.count !== 0) throw new Error(`at tick ${tick}: ${diff.text}`);
  };
  try {
    await at(300);
    await press('#tl-back');
    await at(299);
    await press('#tl-forward');
    await at(300);
    await press('#tl-forward');
    await at(301);
    // Dragged from its thumb to a fifth of its length (max 700: about 140).
    const box = await (await page.$('#tl-position')).boundingBox();
    const y = box.y + box.height / 2;
    const from = box.x + (box.width * 301) / 700, to = box.x + box.width / 5;
    if (touch) {
      await page.touchscreen.touchStart(from, y);
      for (let i = 1; i <= 5; ++i) await page.touchscreen.touchMove(from + ((to - from) * i) / 5, y);
      await page.touchscreen.touchEnd();
    } else {
      await page.mouse.move(from, y);
      await page.mouse.down();
      for (let i = 1; i <= 5; ++i) await page.mouse.move(from + ((to - from) * i) / 5, y);
      await page.mouse.up();
    }
    const dragged = Number(await page.$eval('#tl-position', (e) => e.value));
    if (!(dragged > 100 && dragged < 180)) throw new Error(`the slider dragged to ${dragged}`);
    await at(dragged);
    const time = await page.$eval('#tl-time', (e) => e.textContent);
    if (time !== `tick ${dragged} · ${(dragged / 70.086).toFixed(2)} s`) throw new Error(`the time reads "${time}"`);
    // The keyboard: Left steps while paused.
    await page.focus('#picture');
    await page.keyboard.press('ArrowLeft');
    await at(dragged - 1);
    await page.select('#tl-speed', '0.5');
    await page.waitForFunction((t) => document.getElementById('timeline').dataset.status ===
        'speed 0.5x, paused at tick ' + t, {timeout: 10000, polling: 50}, dragged - 1);
    await press('#tl-link');
    const link = await page.$eval('#tl-moment', (e) => e.href);
    if (!link.endsWith(`?demo=plasmascroll&seed=1&t=${dragged - 1}`)) throw new Error(`the link is ${link}`);
    // The link opens the same moment.
    const again = await openPage(link.slice(link.indexOf('?') + 1));
    await again.waitForFunction((t) => document.title === 'paused at tick ' + t, {timeout: 30000, polling: 50}, dragged - 1);
    const same = difference(await canvasRgb(again), await canvasRgb(page));
    if (same.count !== 0) throw new Error(`the link's page differs: ${same.text}`);
    await again.close();
    await press('#tl-play');
    await page.waitForFunction(() => document.title === 'VGA demos: plasmascroll', {timeout: 10000, polling: 50});
    console.log(`ok timeline by ${how}: t=300, a tick back and forth, dragged to ${dragged}, the link`);
  } catch (e) {
    fail(`timeline by ${how}: ${e.message} (title "${await page.title()}")`);
  }
  await page.close();
}

// With keys: the run plays them as scheduled up to the tick, and the link
// carries them.
{
  const page = await openPage('demo=plasmascroll&seed=2&keys=100:x&t=160');
  try {
    await page.waitForFunction(() => document.title === 'paused at tick 160', {timeout: 30000, polling: 50});
    const shots = headless('plasmascroll', ['--seed=2', '--keys=100:x', '--shot=160:s.png', '--stop=161']);
    const diff = difference(await canvasRgb(page), readPng(join(shots, 's.png')));
    if (diff.count !== 0) throw new Error(diff.text);
    await page.click('#tl-link');
    const link = await page.$eval('#tl-moment', (e) => e.href);
    if (!link.endsWith('?demo=plasmascroll&seed=2&keys=100:x&t=160')) throw new Error(`the link is ${link}`);
    console.log('ok timeline: t=160 after keys=100:x, and its link');
  } catch (e) {
    fail(`timeline with keys: ${e.message} (title "${await page.title()}")`);
  }
  await page.close();
}

await browser.close();
server.close();
rmSync(work, {recursive: true, force: true});
console.log(failures === 0 ? 'all passed' : `${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
