// The web page in Debian's Chromium, headless, against the programs' own
// headless runs:
//  - in the deterministic mode (?demo=&keys=&stop=), the canvas at chosen
//    ticks and at the end equals the --shot PNG of the same tick, pixel for
//    pixel;
//  - in real time, keys typed into the page end the animation (F5 among
//    them, which must not reload the page) and the end screen appears as
//    the headless run shows it;
//  - the page logs no console errors.
// Usage: node browser_test.mjs SITE_DIR NATIVE_BUILD_DIR DATA_DIR
// Exits 77 (skipped) when Chromium or the page is missing.
import {spawnSync} from 'node:child_process';
import {cpSync, existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {extname, join} from 'node:path';

import {readPng} from './png.mjs';

const kSkip = 77;
const [site, build, data] = process.argv.slice(2);
const chromium = process.env.DEMOS_CHROMIUM || '/usr/bin/chromium';
if (!existsSync(chromium)) {
  console.log('SKIP: no Chromium at ' + chromium);
  process.exit(kSkip);
}
if (!site || !existsSync(join(site, 'index.html'))) {
  console.log('SKIP: no web page in ' + site + ' (build it with tools/build-web.sh)');
  process.exit(kSkip);
}
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch (e) {
  console.log('SKIP: puppeteer-core is not installed (tools/install-deps.sh installs it)');
  process.exit(kSkip);
}

let failures = 0;
function fail(message) {
  console.log('FAIL: ' + message);
  ++failures;
}

// The page's folder over HTTP, as any static host serves it.
const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm'};
const server = createServer((request, response) => {
  const path = join(site, decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (!path.startsWith(site) || !existsSync(path)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {'Content-Type': kTypes[extname(path)] || 'application/octet-stream'});
  response.end(readFileSync(path));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = 'http://127.0.0.1:' + server.address().port;

// A headless run of the native program; returns the folder of its shots.
const work = mkdtempSync(join(tmpdir(), 'web-test-'));
let runs = 0;
function headless(program, args) {
  const dir = join(work, String(++runs));
  cpSync(data, dir, {recursive: true});
  const result = spawnSync(join(build, program, program), ['--display=none', ...args],
      {cwd: dir, encoding: 'utf8', timeout: 60000});
  if (result.status !== 0) fail(`${program} ${args.join(' ')}: exit ${result.status} ${result.stderr}`);
  return dir;
}

function launch() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
}
const browser = await launch();

async function openPage(query, inBrowser = browser) {
  const page = await inBrowser.newPage();
  await page.setViewport({width: 1000, height: 800});
  page.on('console', (m) => {
    if (m.type() === 'error') fail(`${query}: console error: ${m.text()}`);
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

// Real time: the picture fills the stage in 4:3; typed keys end the
// animation; the end screen is the headless one. Each in its own browser,
// so that each page is in front and gets its animation frames.
const kTyped = [
  {program: 'glowblobs', seed: 1, keys: ['a']},
  {program: 'plasmascroll', seed: 1, keys: ['F5']},
  // An arrow key is read as two codes; the second would answer pointcloud's
  // last key read at once, so a letter ends its animation.
  {program: 'pointcloud', seed: 1, keys: ['a']},
];
await Promise.all(kTyped.map(async (c) => {
  const end = readPng(join(headless(c.program, [`--seed=${c.seed}`, '--keys=1:a', '--shot=end:end.png']), 'end.png'));
  const own = await launch();
  const page = await openPage(`demo=${c.program}&seed=${c.seed}`, own);
  try {
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('any key'),
        {timeout: 30000, polling: 100});
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      const s = document.getElementById('stage').getBoundingClientRect();
      return {w: r.width, h: r.height, sw: s.width, sh: s.height};
    });
    if (Math.abs(box.w * 3 - box.h * 4) > 4 || (box.w < box.sw - 1 && box.h < box.sh - 1))
      fail(`${c.program}: the canvas is ${box.w}x${box.h} in a ${box.sw}x${box.sh} stage`);
    for (const key of c.keys) await page.keyboard.press(key);
    {
      // The end screen is typed in real time and then stays up, as in the
      // window, until one more key.
      const deadline = Date.now() + 120000;
      for (;;) {
        const diff = difference(await canvasRgb(page), end);
        // Only the blinking cursor's cell may differ.
        if (diff.count === 0 || (diff.x1 - diff.x0 < 9 && diff.y1 - diff.y0 < 16)) break;
        if (Date.now() > deadline) throw new Error('no end screen: ' + diff.text);
        await new Promise((resolve) => setTimeout(resolve, 500));
      }
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction((t) => document.title === t, {timeout: 120000, polling: 250},
        `${c.program} ended with status 0`);
    const diff = difference(await canvasRgb(page), end);
    if (diff.count !== 0) fail(`${c.program} typed: end screen: ${diff.text}`);
    else console.log(`ok ${c.program}: typed ${c.keys.join(' ')}, end screen`);
  } catch (e) {
    fail(`${c.program} typed: ${e.message} (title "${await page.title()}")`);
  }
  await own.close();
}));

await browser.close();
server.close();
rmSync(work, {recursive: true, force: true});
console.log(failures === 0 ? 'all passed' : `${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
