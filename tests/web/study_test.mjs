// SPDX-License-Identifier: MIT
// The page's study panel in Debian's Chromium, headless:
//  - study=1 with stop=TICK: the panel's moment is the native --dump of
//    that tick byte for byte, its tables carry the dump's names and values,
//    and "Download state" saves that JSON;
//  - in real time, opened paused (t=TICK): the panel shows the tick, a step
//    moves it on with the changes of the tick; the Study button hides and
//    shows it, with study=1 in the address and in Copy link;
//  - beside the picture on a wide screen, under it on a phone.
// STUDY_SHOTS=DIR keeps a screenshot of each program's panel there.
// Usage: node study_test.mjs SITE_DIR NATIVE_BUILD_DIR DATA_DIR
// Exits 77 (skipped) when Chromium or the page is missing.
import {spawnSync} from 'node:child_process';
import {cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {extname, join} from 'node:path';

const kSkip = 77;
const [site, build, data] = process.argv.slice(2);
const chromium = process.env.DEMOS_CHROMIUM || '/usr/bin/chromium';
if (!existsSync(chromium)) {
  console.log('SKIP: no Chromium at ' + chromium);
  process.exit(kSkip);
}
if (!site || !existsSync(join(site, 'study.js'))) {
  console.log('SKIP: no web page with the study panel in ' + site + ' (build it with tools/build-web.sh)');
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

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm'};
const server = createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const path = join(site, name.endsWith('/') ? name + 'index.html' : name);
  if (!path.startsWith(site) || !existsSync(path)) {
    response.writeHead(404).end();
    return;
  }
  // Under the policy the README gives the page.
  response.writeHead(200, {'Content-Type': kTypes[extname(path)] || 'application/octet-stream',
    'Content-Security-Policy': "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self' data:"});
  response.end(readFileSync(path));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = 'http://127.0.0.1:' + server.address().port;

const work = mkdtempSync(join(tmpdir(), 'web-study-'));
let runs = 0;
// The native dump of a tick.
function nativeDump(program, args, tick) {
  const dir = join(work, String(++runs));
  cpSync(data, dir, {recursive: true});
  const result = spawnSync(join(build, program, program),
      ['--display=none', `--stop=${tick}`, `--dump=${tick}:moment.json`, ...args],
      {cwd: dir, encoding: 'utf8', timeout: 60000});
  if (result.status !== 0) fail(`${program}: native dump: exit ${result.status} ${result.stderr}`);
  return readFileSync(join(dir, 'moment.json'), 'utf8');
}

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader',
    '--use-angle=swiftshader', '--ignore-gpu-blocklist'],
});

async function openPage(query, width = 1400, height = 900, scale = 1) {
  const page = await browser.newPage();
  await page.setBypassServiceWorker(true);
  await page.setViewport({width, height, deviceScaleFactor: scale, isMobile: scale > 1, hasTouch: scale > 1});
  page.on('console', (m) => {
    if (m.type() === 'error') fail(`${query}: console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => fail(`${query}: page error: ${e.message}`));
  await page.goto(origin + '/index.html?' + query);
  return page;
}

async function momentTick(page, tick, what) {
  try {
    await page.waitForFunction((t) => window.demoStudy?.moment?.tick === t, {timeout: 30000}, tick);
    return true;
  } catch (e) {
    fail(`${what}: the panel never showed tick ${tick} ` +
        `(it shows ${await page.evaluate(() => window.demoStudy?.moment?.tick)})`);
    return false;
  }
}

const shots = process.env.STUDY_SHOTS;
if (shots) mkdirSync(shots, {recursive: true});

try {
  // The dump of the tick the run stops at, and its tables.
  for (const [program, tick, args] of [['pointcloud', 250, []], ['plasmascroll', 150, ['seed=5']],
    ['glowblobs', 300, []]]) {
    const query = `demo=${program}&stop=${tick}&study=1` + args.map((a) => '&' + a).join('');
    const page = await openPage(query);
    await page.waitForFunction((t) => document.title === 'stopped at ' + t, {timeout: 60000}, tick);
    if (!await momentTick(page, tick, program)) continue;
    const native = nativeDump(program, args.map((a) => '--' + a), tick);
    const json = await page.evaluate(() => window.demoStudy.json);
    if (json !== native) fail(`${program}: the panel's JSON is not the native --dump of tick ${tick}`);
    const m = JSON.parse(native);
    // Every register and field by the dump's name, with its value.
    const rows = await page.evaluate(() => {
      const out = {};
      for (const tr of document.querySelectorAll('#study table tbody tr'))
        if (tr.cells.length >= 2) out[tr.cells[0].textContent] = [...tr.cells].map((c) => c.textContent);
      return out;
    });
    for (const [group, values] of Object.entries(m.registers))
      for (const [name, value] of Object.entries(values)) {
        const row = rows[`${group}.${name}`];
        if (!row || !row[2].includes(`(${value})`)) fail(`${program}: register ${group}.${name}: ${row}`);
      }
    for (const [name, value] of Object.entries(m.program)) {
      const row = rows[name];
      if (!row || row[1] !== String(value)) fail(`${program}: field ${name} = ${value}: the table has ${row}`);
    }
    const changed = await page.$$eval('#study tr.changed', (trs) => trs.map((tr) => tr.cells[0].textContent));
    for (const name of m.changed.program)
      if (!changed.includes(name)) fail(`${program}: ${name} changed, the table does not say so`);
    // A table a screen reader reads: captions and headers, the palette's
    // colours in words.
    const captions = await page.$$eval('#study caption', (cs) => cs.map((c) => c.textContent));
    if (captions.length < 4) fail(`${program}: the panel's tables have captions ${captions}`);
    const colour = await page.$eval('#study td[data-index="5"] .sr', (s) => s.textContent);
    if (!colour.startsWith(`5: ${m.palette[5].join(', ')}`)) fail(`${program}: colour 5 reads "${colour}"`);
    // Download state: the same JSON, named by the program and the tick.
    const link = await page.$eval('#study-download', (a) => ({href: a.href, name: a.download}));
    if (link.name !== `${program}-tick-${tick}.json`) fail(`${program}: the download is named ${link.name}`);
    // Clicked as a user does, under the page's policy.
    const downloads = join(work, 'downloads-' + program);
    mkdirSync(downloads, {recursive: true});
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.click('#study-download');
    const file = join(downloads, link.name);
    for (let i = 0; i < 100 && !existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
    if (!existsSync(file) || readFileSync(file, 'utf8') !== native)
      fail(`${program}: "Download state" does not save the dump`);
    // Beside the picture.
    const boxes = await page.evaluate(() => {
      const r = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      return {view: r('view'), study: r('study')};
    });
    if (!(boxes.study.left >= boxes.view.right - 1)) fail(`${program}: the panel is not beside the picture`);
    if (shots) {
      await page.mouse.move(boxes.view.left + boxes.view.width / 2, boxes.view.top + boxes.view.height / 2);
      await new Promise((r) => setTimeout(r, 200));
      await page.screenshot({path: join(shots, `page-${program}.png`)});
    }
    await page.close();
    console.log(`-- ${program}: the panel at tick ${tick} is its --dump, its tables and download too`);
  }

  // Real time, opened paused: a step, the button and the address.
  {
    const page = await openPage('demo=glowblobs&t=200&study=1');
    if (await momentTick(page, 200, 'paused at 200')) {
      await page.click('#tl-forward');
      if (await momentTick(page, 201, 'a tick forward')) {
        const m = await page.evaluate(() => window.demoStudy.moment);
        if (!m.changed || m.changed.since_tick !== 200 || !m.changed.program.includes('FrameCount'))
          fail('a step: the moment does not carry the changes of the tick ' + JSON.stringify(m.changed));
        const native = JSON.parse(nativeDump('glowblobs', [], 201));
        if (JSON.stringify(native.program) !== JSON.stringify(m.program))
          fail('a step: the program fields are not the native dump\'s of tick 201');
      }
      await page.click('#tl-link');
      const link = await page.$eval('#tl-moment', (a) => a.href);
      if (!/[?&]study=1(&|$)/.test(link)) fail('Copy link leaves study=1 out: ' + link);
      await page.click('#study-button');
      const hidden = await page.evaluate(() => ({hidden: document.getElementById('study').hidden,
        search: location.search}));
      if (!hidden.hidden || hidden.search.includes('study=1')) fail('the Study button: ' + JSON.stringify(hidden));
      await page.click('#study-button');
      const shown = await page.evaluate(() => !document.getElementById('study').hidden && location.search.includes('study=1'));
      if (!shown) fail('the Study button again: the panel is not back');
    }
    await page.close();
    console.log('-- paused in real time: a step, the button and the address');
  }

  // A phone: the panel under the picture.
  {
    const page = await openPage('demo=plasmascroll&stop=100&study=1', 390, 844, 3);
    if (await momentTick(page, 100, 'phone')) {
      const boxes = await page.evaluate(() => {
        const r = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        return {view: r('view'), study: r('study')};
      });
      if (!(boxes.study.top >= boxes.view.bottom - 1)) fail('phone: the panel is not under the picture');
      if (!(boxes.view.width > 370)) fail(`phone: the picture is ${boxes.view.width} wide`);
      if (shots) await page.screenshot({path: join(shots, 'page-phone-plasmascroll.png')});
    }
    await page.close();
    console.log('-- a phone: the panel under the picture');
  }
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
if (failures) {
  console.log(`${failures} failure(s)`);
  process.exit(1);
}
console.log('PASS');
