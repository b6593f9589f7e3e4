// SPDX-License-Identifier: MIT
// Figures of the web page in Debian's headless Chromium: the weight of each
// demo (its .js and .wasm, gzip -9), the time to the first picture, and the
// main thread's busy time per animation frame while a demo runs in real time
// (the run's slices, the picture's upload and the page's own work).
// Usage (after tools/build-web.sh and tools/install-deps.sh):
//   node bench/web_bench.mjs [build-web/site]
import {existsSync, readFileSync, readdirSync} from 'node:fs';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
import {extname, join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {gzipSync} from 'node:zlib';

const here = new URL('.', import.meta.url).pathname;
const require = createRequire(join(here, '../tests/web/package.json'));
const puppeteer = require('puppeteer-core');
const site = resolve(process.argv[2] || join(here, '../build-web/site'));
// The build's list of demos, as the page has it.
const {kDemos} = await import(pathToFileURL(join(site, 'demos.js')));
const kSeconds = 8;

const kib = (n) => (n / 1024).toFixed(0) + ' KiB';
const gz = (file) => gzipSync(readFileSync(join(site, file)), {level: 9}).length;
const page_files = readdirSync(site).filter((f) => /\.(html|css|js)$/.test(f) &&
    !kDemos.some((d) => f === d + '.js'));
const shared = page_files.reduce((sum, f) => sum + gz(f), 0);
console.log(`page itself (html, css, page and speaker scripts): ${kib(shared)} gzip`);
for (const demo of kDemos) {
  const js = gz(demo + '.js'), wasm = gz(demo + '.wasm');
  console.log(`${demo}: js ${kib(js)} + wasm ${kib(wasm)} = ${kib(js + wasm)} gzip`);
}

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm'};
const server = createServer((request, response) => {
  const name = new URL(request.url, 'http://x').pathname;
  const path = join(site, name.endsWith('/') ? name + 'index.html' : name);
  if (!path.startsWith(site) || !existsSync(path)) return response.writeHead(404).end();
  response.writeHead(200, {'Content-Type': kTypes[extname(path)] || 'application/octet-stream'});
  response.end(readFileSync(path));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = 'http://127.0.0.1:' + server.address().port;

async function busy(page, cdp, seconds) {
  const metric = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const frames = () => page.evaluate(() => window.__frames);
  const t0 = await metric(), f0 = await frames();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const t1 = await metric(), f1 = await frames();
  return {ms: ((t1 - t0) * 1000) / (f1 - f0), fps: (f1 - f0) / seconds};
}

// SwiftShader stands in for a GPU, composited as a GPU would (without
// these flags headless Chromium composites in software and reads every
// WebGL frame back on the main thread, which no GPU does).
// The main thread's tasks a second, from a trace: the renderer's main
// thread with the most of them is the page's.
async function tasks(page, seconds) {
  await page.tracing.start({categories: ['disabled-by-default-devtools.timeline']});
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const events = JSON.parse(new TextDecoder().decode(await page.tracing.stop())).traceEvents;
  const mains = new Set(events.filter((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain')
      .map((e) => e.pid + ':' + e.tid));
  const counts = new Map();
  for (const e of events) {
    const key = e.pid + ':' + e.tid;
    if (e.name === 'RunTask' && mains.has(key)) counts.set(key, (counts.get(key) || 0) + 1);
  }
  return Math.max(0, ...counts.values()) / seconds;
}

const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--ignore-gpu-blocklist', '--enable-gpu-rasterization']});
for (const demo of kDemos) {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 1000});
  await page.evaluateOnNewDocument(() => {
    window.__frames = 0;
    const count = () => { ++window.__frames; requestAnimationFrame(count); };
    requestAnimationFrame(count);
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await page.goto(`${origin}/index.html?demo=${demo}&seed=1`);
  await page.waitForFunction(() => performance.getEntriesByName('first picture').length > 0,
      {polling: 10});
  const first = await page.evaluate(() => performance.getEntriesByName('first picture')[0].startTime);
  await new Promise((r) => setTimeout(r, 1000));
  const animation = await busy(page, cdp, kSeconds);
  await page.keyboard.press('a');
  await new Promise((r) => setTimeout(r, 500));
  const text = await busy(page, cdp, kSeconds);
  const typingTasks = await tasks(page, 2);
  console.log(`${demo}: first picture ${first.toFixed(0)} ms after navigation; main thread ` +
      `${animation.ms.toFixed(2)} ms per frame animating (${animation.fps.toFixed(0)} frames/s), ` +
      `${text.ms.toFixed(2)} ms per frame typing the end screen (${typingTasks.toFixed(0)} tasks/s)`);
  await page.close();
}
await browser.close();
server.close();
