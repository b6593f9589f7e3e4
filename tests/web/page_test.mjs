// SPDX-License-Identifier: MIT
// The web page as an app, in Debian's Chromium, headless:
//  - Lighthouse, desktop and mobile: accessibility, best practices and SEO
//    at 1, the layout shift at most 0.05; the manifest makes it installable;
//  - axe-core finds nothing in the chooser, running, paused, end screen and
//    error states;
//  - every control is on screen at each size from 320x568 to 2560x1440,
//    upright and sideways, paused and with the link shown (screenshots in
//    DEMOS_WEB_SHOTS when set, to look at), and so with the study panel;
//  - the Screenshot control's file is the --shot of its tick (the bytes,
//    or at least the pixels: the test says which);
//  - a lost WebGL context restored shows the same picture, and one that
//    does not come back leaves the 2D way showing it;
//  - the canvas lies on whole device pixels: the screen shows its pixels as
//    they are;
//  - a link to a text-mode moment shows what the documented headless command
//    shots; a demo chosen from the chooser starts fresh; a far t= is refused;
//    Mute is kept on reload; Tab at load reaches the chooser; on a slow
//    network the download's progress shows and a new choice cancels it.
// Usage: node page_test.mjs SITE_DIR NATIVE_BUILD_DIR DATA_DIR
// Exits 77 (skipped) when Chromium, the page or the npm modules are missing.
import {spawnSync} from 'node:child_process';
import {cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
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
let puppeteer, lighthouse, desktopConfig, axePath;
try {
  puppeteer = (await import('puppeteer-core')).default;
  lighthouse = (await import('lighthouse')).default;
  desktopConfig = (await import('lighthouse/core/config/desktop-config.js')).default;
  axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
} catch (e) {
  console.log('SKIP: puppeteer-core, lighthouse or axe-core is not installed ' +
      `(tools/install-deps.sh --web installs them): ${e.message}`);
  process.exit(kSkip);
}

let failures = 0;
function fail(message) {
  console.log('FAIL: ' + message);
  ++failures;
}
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page's folder over HTTP, as any static host serves it.
const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png'};
// root: the folder served (the update test deploys a new build in a copy).
let root = site;
const server = createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const path = join(root, name.endsWith('/') ? name + 'index.html' : name);
  if (!path.startsWith(root) || !existsSync(path)) {
    response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
    return;
  }
  response.writeHead(200, {'Content-Type': kTypes[extname(path)] || 'application/octet-stream',
    'Cache-Control': 'no-cache'});
  response.end(readFileSync(path));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = 'http://127.0.0.1:' + server.address().port;

const work = mkdtempSync(join(tmpdir(), 'web-page-test-'));
const shotsDir = process.env.DEMOS_WEB_SHOTS;
if (shotsDir) mkdirSync(shotsDir, {recursive: true});
let runs = 0;
// The replay file that makes a headless run show what the page's link to a
// moment shows: a run in real time paces the end screen's flying letters,
// which a headless run with keys and no replay types at once.
function linkReplay(program, seed, keys, tick) {
  const path = join(work, `replay-${++runs}.txt`);
  writeFileSync(path, `${program} replay 1\nseed ${seed}\nclock real\nkeys ${keys}\nlast ${tick + 1}\n`);
  return '--replay=' + path;
}

// A headless run of the native program; returns the folder of its shots.
function headless(program, args) {
  const dir = join(work, String(++runs));
  cpSync(data, dir, {recursive: true});
  const result = spawnSync(join(build, program, program), ['--display=none', ...args],
      {cwd: dir, encoding: 'utf8', timeout: 60000});
  if (result.status !== 0) fail(`${program} ${args.join(' ')}: exit ${result.status} ${result.stderr}`);
  return dir;
}

// Chromium needs --no-sandbox only as root.
const rootArgs = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
// screen: a real device scale and window size, instead of a page's
// emulated one (whose screenshots Chromium resamples).
function launch(extra = [], screen = null) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    ...(screen ? {defaultViewport: null} : {}),
    args: [...rootArgs, '--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader',
      '--use-angle=swiftshader', '--ignore-gpu-blocklist', ...extra,
      ...(screen ? [`--force-device-scale-factor=${screen.scale}`, `--window-size=${screen.width},${screen.height}`] : [])],
  });
}

async function openPage(browser, query, viewport = {width: 1000, height: 800}) {
  const page = await browser.newPage();
  await page.setBypassServiceWorker(true);
  await page.setViewport(viewport);
  page.on('console', (m) => {
    if (m.type() === 'error') fail(`${query}: console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => fail(`${query}: page error: ${e.message}`));
  await page.goto(origin + '/index.html?' + query);
  return page;
}

const waitTitle = (page, title, timeout = 30000) =>
  page.waitForFunction((t) => document.title === t, {timeout, polling: 50}, title);
const statusStarts = (page, text, timeout = 30000) =>
  page.waitForFunction((t) => document.getElementById('status').textContent.startsWith(t),
      {timeout, polling: 50}, text);

async function canvasRgb(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = [];
    for (let i = 0; i < rgba.length; i += 4) rgb.push(rgba[i], rgba[i + 1], rgba[i + 2]);
    return {width: canvas.width, height: canvas.height, rgb};
  });
}

// A PNG in memory (a screenshot).
const readPngBuffer = (buffer) => readPng(Buffer.from(buffer));

function differing(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let count = 0;
  for (let i = 0; i < a.width * a.height * 3; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) ++count;
  return count;
}

const browser = await launch(['--remote-debugging-port=0']);
// DEMOS_WEB_ONLY=WORD runs only the parts whose names hold it.
const only = process.env.DEMOS_WEB_ONLY || '';
const want = (name) => name.includes(only);

// Lighthouse, desktop and mobile, on a demo running and on a link to a
// moment (its timeline comes late).
if (want('lighthouse')) {
  const port = Number(new URL(browser.wsEndpoint()).port);
  for (const query of ['demo=glowblobs', 'demo=plasmascroll&seed=1&t=300']) {
    for (const [form, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
      const what = `Lighthouse ${form} ${query}`;
      try {
        const {lhr} = await lighthouse(origin + '/index.html?' + query, {port, output: 'json', logLevel: 'error',
          onlyCategories: ['accessibility', 'best-practices', 'seo', 'performance']}, config);
        const scores = Object.fromEntries(Object.entries(lhr.categories).map(([k, v]) => [k, v.score]));
        const cls = lhr.audits['cumulative-layout-shift'].numericValue;
        const failing = [];
        for (const category of ['accessibility', 'best-practices', 'seo']) {
          for (const ref of lhr.categories[category].auditRefs) {
            const audit = lhr.audits[ref.id];
            if (ref.weight > 0 && audit.score !== null && audit.score < 1) failing.push(`${category}/${ref.id}`);
          }
        }
        const low = ['accessibility', 'best-practices', 'seo'].filter((c) => scores[c] !== 1);
        if (low.length > 0 || cls > 0.05)
          fail(`${what}: ${JSON.stringify(scores)}, CLS ${cls.toFixed(3)}; failing ${failing.join(', ')}`);
        else console.log(`ok ${what}: ${JSON.stringify(scores)}, CLS ${cls.toFixed(3)}`);
      } catch (e) {
        fail(`${what}: ${e.message}`);
      }
    }
  }
}

// The manifest, as Chromium reads it: installable, its icons there.
if (want('manifest')) {
  const page = await openPage(browser, 'demo=glowblobs');
  try {
    await statusStarts(page, 'glowblobs: any key');
    const cdp = await page.createCDPSession();
    const {errors} = await cdp.send('Page.getAppManifest');
    const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.json'), 'utf8'));
    const sizes = manifest.icons.map((i) => `${i.sizes} ${i.purpose}`);
    for (const icon of manifest.icons) {
      const png = readPng(join(site, icon.src));
      if (`${png.width}x${png.height}` !== icon.sizes) fail(`manifest: ${icon.src} is ${png.width}x${png.height}`);
    }
    const wanted = ['192x192 any', '512x512 any', '192x192 maskable', '512x512 maskable'];
    if (errors.length > 0 || wanted.some((w) => !sizes.includes(w)) ||
        !['standalone', 'fullscreen'].includes(manifest.display))
      fail(`manifest: errors ${JSON.stringify(errors)}, icons ${sizes}, display ${manifest.display}`);
    // Chromium asks for a service worker only of a page it may install
    // (here the test bypasses it): the rest must pass.
    const left = installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'no-matching-service-worker');
    if (left.length > 0) fail(`manifest: not installable: ${left.join(', ')}`);
    else console.log(`ok manifest: ${manifest.name}, ${manifest.display}, icons ${sizes.join(', ')}`);
  } catch (e) {
    fail(`manifest: ${e.message}`);
  }
  await page.close();
}

// The study panel shows the moment of TICK.
async function studyAt(page, tick) {
  await page.waitForFunction((t) => window.demoStudy?.moment?.tick === t &&
      document.getElementById('study-heading').textContent.includes(`tick ${t}`),
      {timeout: 60000, polling: 100}, tick);
}

// axe-core in each state of the page.
async function axe(page, what) {
  await page.addScriptTag({path: axePath});
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, {resultTypes: ['violations']});
    return r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  if (result.length > 0) fail(`axe ${what}: ${result.join('; ')}`);
  else console.log(`ok axe ${what}: no violation`);
}
if (want('axe')) for (const c of [
  {what: 'chooser (loading)', query: 'demo=glowblobs', ready: async (page) => page.waitForSelector('#chooser button')},
  {what: 'running', query: 'demo=glowblobs', ready: (page) => statusStarts(page, 'glowblobs: any key')},
  {what: 'paused', query: 'demo=plasmascroll&seed=1&t=300', ready: (page) => waitTitle(page, 'paused at tick 300')},
  {what: 'study panel', query: 'demo=plasmascroll&seed=1&t=300&study=1', ready: (page) => studyAt(page, 300)},
  {what: 'end screen', query: 'demo=pointcloud&seed=5097698&keys=92:x&t=176',
    ready: (page) => waitTitle(page, 'paused at tick 176')},
  {what: 'ended', query: 'demo=glowblobs&keys=10:a', ready: (page) => waitTitle(page, 'glowblobs ended with status 0')},
  {what: 'error', query: 'demo=pointcloud&stop=-1',
    ready: (page) => page.waitForFunction(() => !document.getElementById('message').hidden, {timeout: 30000})},
  {what: 'no such demo', query: 'demo=unknown',
    ready: (page) => page.waitForFunction(() => !document.getElementById('message').hidden, {timeout: 30000})},
]) {
  const page = await openPage(browser, c.query);
  try {
    await c.ready(page);
    await axe(page, c.what);
    if (c.what === 'paused') {
      await page.click('#tl-link');
      await axe(page, 'paused, the link shown');
    }
  } catch (e) {
    fail(`axe ${c.what}: ${e.message}`);
  }
  await page.close();
}

// The text screen is there as text for screen readers, and the announcer
// says changes of state only, not the ticks going by.
if (want('screen-reader')) {
  const page = await openPage(browser, 'demo=pointcloud&seed=5097698&keys=92:x&t=176');
  try {
    await waitTitle(page, 'paused at tick 176');
    const text = await page.$eval('#screen-text', (e) => e.textContent);
    const label = await page.$eval('#view', (e) => e.getAttribute('aria-label'));
    if (!text.startsWith('and so do I') || !/paused at tick 176/.test(label))
      fail(`text screen: the text is "${text.slice(0, 60)}", the label "${label}"`);
    const live = await page.evaluate(() => [...document.querySelectorAll('[aria-live], [role=status], output')]
        .map((e) => e.id));
    if (live.join() !== 'announce') fail(`live regions: ${live.join(', ')}`);
    // The announcements over a run playing (an animation: a pause asked
    // for while pointcloud's end screen flies in is not always taken, a
    // matter of the run's).
    await page.goto(origin + '/index.html?demo=plasmascroll&seed=1&t=300');
    await waitTitle(page, 'paused at tick 300');
    await page.evaluate(() => {
      window.announced = [];
      new MutationObserver(() => window.announced.push(document.getElementById('announce').textContent))
          .observe(document.getElementById('announce'), {childList: true, characterData: true, subtree: true});
    });
    await page.click('#tl-play');
    await waitTitle(page, 'VGA demos: plasmascroll');
    await pause(2000);
    await page.click('#tl-play');
    await page.waitForFunction(() => /^paused at tick/.test(document.title), {timeout: 30000});
    await pause(500);
    const said = (await page.evaluate(() => window.announced)).filter((t) => t);
    if (said.length > 3 || !said.some((t) => t.includes('goes on')) || !said.some((t) => /^paused at tick/.test(t)))
      fail(`announcements over 2 s of play and a pause: ${JSON.stringify(said)}`);
    else console.log(`ok screen readers: the text screen as text, announced ${JSON.stringify(said)}`);
    // A seek from the pause long enough to show its progress (the run
    // tells it in parts, then its title): the status says how far, the
    // announcer where it goes and where it arrives, and never that the
    // demo goes on.
    await page.evaluate(() => {
      window.announced = [];
      window.statuses = [];
      new MutationObserver(() => window.statuses.push(document.getElementById('status').textContent))
          .observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true});
      const slider = document.getElementById('tl-position');
      slider.max = 40000;
      slider.value = 40000;
      slider.dispatchEvent(new Event('change'));
    });
    await page.waitForFunction(() => document.title === 'paused at tick 40000', {timeout: 120000, polling: 100});
    await pause(300);
    const seekSaid = (await page.evaluate(() => window.announced)).filter((t) => t);
    const progress = (await page.evaluate(() => window.statuses)).filter((t) => /going to tick 40000, at tick \d+/.test(t));
    if (progress.length === 0 || seekSaid.join() !== 'plasmascroll: going to tick 40000,paused at tick 40000')
      fail(`a seek from a pause: announced ${JSON.stringify(seekSaid)}, ${progress.length} progress lines`);
    else console.log(`ok a seek from a pause: announced ${JSON.stringify(seekSaid)}, its progress as "${progress[0]}"`);
  } catch (e) {
    fail(`screen readers: ${e.message} (title "${await page.title()}", status ` +
        `"${await page.$eval('#status', (n) => n.textContent)}", play "${await page.$eval('#tl-play', (n) => n.textContent)}")`);
  }
  await page.close();
}

// Every control on screen, at each size upright and sideways.
const kSizes = [[320, 568, 2], [375, 667, 2], [390, 844, 3], [412, 915, 2.625], [768, 1024, 2],
  [1280, 800, 1], [1366, 768, 1], [1920, 1080, 1], [2560, 1440, 1]];
async function offScreen(page) {
  return page.evaluate(() => {
    const out = [];
    for (const e of document.querySelectorAll('button, input, select, a[href], summary, #status')) {
      if (e.closest('[hidden], [data-off]')) continue;
      const r = e.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
        out.push(`${e.id || e.textContent.trim()} at ${r.left.toFixed(0)},${r.top.toFixed(0)}-` +
            `${r.right.toFixed(0)},${r.bottom.toFixed(0)}`);
      }
    }
    // Nothing on top of another: each control's middle is its own.
    for (const e of document.querySelectorAll('#controls button, #chooser button, #tl-position, #tl-speed')) {
      if (e.closest('[hidden], [data-off]')) continue;
      const r = e.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (hit && hit !== e && !e.contains(hit)) out.push(`${e.id || e.textContent.trim()} under ${hit.id || hit.tagName}`);
    }
    const v = document.getElementById('view').getBoundingClientRect();
    return {out, view: `${v.width.toFixed(0)}x${v.height.toFixed(0)}`};
  });
}
if (want('sizes')) {
  const own = await launch();
  const page = await own.newPage();
  await page.setBypassServiceWorker(true);
  page.on('pageerror', (e) => fail(`sizes: page error: ${e.message}`));
  const pictures = [];
  let wholeShown = 0;
  for (const [w, h, ratio] of kSizes) {
    for (const [width, height] of [[w, h], [h, w]]) {
      const mobile = ratio > 1 && Math.min(width, height) < 800;
      await page.setViewport({width, height, deviceScaleFactor: ratio, isMobile: mobile, hasTouch: mobile});
      await page.goto(origin + '/index.html?demo=plasmascroll&seed=1&t=300');
      const what = `${width}x${height}`;
      try {
        await waitTitle(page, 'paused at tick 300');
        await pause(200);
        const paused = await offScreen(page);
        // A status line cut short shows whole at a click, over the picture.
        const cut = await page.$eval('#status', (e) => e.scrollHeight > e.clientHeight + 1);
        if (cut) {
          await page.click('#status');
          const whole = await page.evaluate(() => {
            const full = document.getElementById('status-full');
            return !full.hidden && full.textContent === document.getElementById('status').textContent;
          });
          if (!whole) paused.out.push('the status cut short does not show whole');
          else ++wholeShown;
          await page.click('#status-full');
        }
        await page.click('#tl-link');
        await page.waitForSelector('#tl-moment:not([hidden])');
        await pause(200);
        const linked = await offScreen(page);
        if (shotsDir) await page.screenshot({path: join(shotsDir, `${what}.png`)});
        await page.click('#tl-play');
        await pause(300);
        const playing = await offScreen(page);
        const problems = [...paused.out.map((p) => 'paused: ' + p), ...linked.out.map((p) => 'linked: ' + p),
          ...playing.out.map((p) => 'playing: ' + p)];
        if (problems.length > 0) fail(`sizes ${what}: ${problems.join('; ')}`);
        pictures.push(`${what} ${paused.view}`);
      } catch (e) {
        fail(`sizes ${what}: ${e.message}`);
      }
    }
  }
  console.log(`ok every control on screen (a status cut short shown whole at ${wholeShown} sizes); ` +
      `the pictures: ${pictures.join(', ')}`);
  await own.close();
}

// The same with the study panel open: the panel on screen, beside the
// picture or under it, over none of it, and every control still there.
if (want('sizes-study')) {
  const own = await launch();
  const page = await own.newPage();
  await page.setBypassServiceWorker(true);
  page.on('pageerror', (e) => fail(`sizes with the study panel: page error: ${e.message}`));
  const pictures = [];
  for (const [w, h, ratio] of kSizes) {
    for (const [width, height] of [[w, h], [h, w]]) {
      const mobile = ratio > 1 && Math.min(width, height) < 800;
      await page.setViewport({width, height, deviceScaleFactor: ratio, isMobile: mobile, hasTouch: mobile});
      await page.goto(origin + '/index.html?demo=plasmascroll&seed=1&t=300&study=1');
      const what = `${width}x${height}`;
      try {
        await studyAt(page, 300);
        await pause(200);
        const problems = (await offScreen(page)).out;
        const boxes = await page.evaluate(() => {
          const r = (id) => document.getElementById(id).getBoundingClientRect();
          const view = r('view'), study = r('study');
          return {view: view.toJSON(), study: study.toJSON(), controls: r('controls').toJSON(),
            width: innerWidth, height: innerHeight};
        });
        const {view, study, controls} = boxes;
        const apart = (a, b) => a.right <= b.left + 1 || b.right <= a.left + 1 || a.bottom <= b.top + 1 ||
            b.bottom <= a.top + 1;
        if (!apart(view, study)) problems.push('the panel lies over the picture');
        if (!apart(controls, study)) problems.push('the panel lies over the controls');
        if (study.left < -0.5 || study.top < -0.5 || study.right > boxes.width + 0.5 ||
            study.bottom > boxes.height + 0.5 || study.height < 60 || study.width < 100)
          problems.push(`the panel is at ${study.left.toFixed(0)},${study.top.toFixed(0)} ` +
              `${study.width.toFixed(0)}x${study.height.toFixed(0)}`);
        if (view.width < 100) problems.push(`the picture is ${view.width.toFixed(0)} wide`);
        if (shotsDir) await page.screenshot({path: join(shotsDir, `study-${what}.png`)});
        if (problems.length > 0) fail(`sizes with the study panel ${what}: ${problems.join('; ')}`);
        pictures.push(`${what} ${view.width.toFixed(0)}x${view.height.toFixed(0)}`);
      } catch (e) {
        fail(`sizes with the study panel ${what}: ${e.message}`);
      }
    }
  }
  console.log(`ok with the study panel open, every control and the panel on screen; the pictures: ` +
      pictures.join(', '));
  await own.close();
}

// The Screenshot control's file against --shot of its tick, in graphics
// mode and on the end screen (text mode).
if (want('screenshot')) {
  const own = await launch();
  const downloads = join(work, 'downloads');
  mkdirSync(downloads);
  for (const c of [
    {query: 'demo=plasmascroll&seed=1&t=300', program: 'plasmascroll', tick: 300,
      args: () => ['--seed=1', '--stop=301']},
    {query: 'demo=pointcloud&seed=5097698&keys=92:x&t=176', program: 'pointcloud', tick: 176,
      args: () => [linkReplay('pointcloud', 5097698, '92:x', 176)]},
  ]) {
    const page = await openPage(own, c.query);
    try {
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
      await waitTitle(page, `paused at tick ${c.tick}`);
      const name = `${c.program}-tick${c.tick}.png`;
      if (c.program === 'pointcloud') {
        await page.focus('#picture');
        await page.keyboard.down('Control');
        await page.keyboard.press('F5');
        await page.keyboard.up('Control');
      } else {
        await page.click('#shot');
      }
      const path = join(downloads, name);
      for (let i = 0; i < 100 && !existsSync(path); ++i) await pause(100);
      if (!existsSync(path)) throw new Error(`no ${name} in ${readdirSync(downloads)}`);
      await pause(300);
      const dir = headless(c.program, [...c.args(), `--shot=${c.tick}:s.png`]);
      const saved = readFileSync(path), shot = readFileSync(join(dir, 's.png'));
      const a = readPng(path), b = readPng(join(dir, 's.png'));
      const pixels = differing(a, b);
      if (pixels !== 0) fail(`screenshot ${name}: ${pixels} pixels differ from --shot=${c.tick}`);
      else console.log(`ok screenshot ${name}: ${saved.equals(shot) ? 'the same bytes as' : 'the same pixels as'} ` +
          `--shot=${c.tick} (${saved.length} and ${shot.length} bytes)`);
    } catch (e) {
      fail(`screenshot ${c.query}: ${e.message}`);
    }
    await page.close();
  }
  await own.close();
}

// A link to a moment of the end screen (text mode) shows what the headless
// run of its replay file shots (linkReplay); with --keys alone the letters
// would have flown in at once.
if (want('text-link')) {
  const page = await openPage(browser, 'demo=pointcloud&seed=5097698&keys=92:x&t=176');
  try {
    await waitTitle(page, 'paused at tick 176');
    const dir = headless('pointcloud', [linkReplay('pointcloud', 5097698, '92:x', 176), '--shot=176:s.png']);
    const n = differing(await canvasRgb(page), readPng(join(dir, 's.png')));
    if (n !== 0) fail(`text-mode link: ${n} pixels differ from the headless shot`);
    else console.log('ok text-mode link t=176 equals the shot of its replay file at 176');
  } catch (e) {
    fail(`text-mode link: ${e.message}`);
  }
  await page.close();
}

// WebGL lost and restored: the same picture; lost for good: the 2D way
// shows it. The view is compared on the screen.
if (want('context-loss')) {
  const page = await openPage(browser, 'demo=plasmascroll&seed=1&t=300');
  const look = async () => {
    const box = await (await page.$('#view')).boundingBox();
    return page.screenshot({clip: box, encoding: 'binary'});
  };
  try {
    await waitTitle(page, 'paused at tick 300');
    await pause(300);
    const before = await look();
    await page.evaluate(() => {
      window.lose = window.demoView.gl.getExtension('WEBGL_lose_context');
      window.lose.loseContext();
    });
    await page.waitForFunction(() => window.demoView.lost, {timeout: 5000});
    await page.evaluate(() => window.lose.restoreContext());
    await page.waitForFunction(() => !window.demoView.lost, {timeout: 5000});
    await pause(300);
    const after = await look();
    if (!before.equals(after)) fail('context restored: the picture on the screen differs');
    else console.log('ok WebGL lost and restored: the same picture on the screen');
    // Lost for good.
    await page.evaluate(() => window.demoView.gl.getExtension('WEBGL_lose_context').loseContext());
    await page.waitForFunction(() => !window.demoView.gl && window.demoView.context, {timeout: 10000});
    await pause(300);
    const flat = await look();
    const a = readPngBuffer(before), b = readPngBuffer(flat);
    let sum = 0;
    for (let i = 0; i < a.rgb.length; ++i) sum += Math.abs(a.rgb[i] - b.rgb[i]);
    const mean = sum / a.rgb.length;
    const label = await page.$eval('#view', (e) => e.getAttribute('aria-label'));
    if (a.width !== b.width || mean > 2 || !label.includes('paused'))
      fail(`context lost for good: the 2D view differs by ${mean.toFixed(2)} on average (label "${label}")`);
    else console.log(`ok WebGL lost for good: the 2D way shows the picture (mean difference ${mean.toFixed(2)})`);
    await page.click('#tl-forward');
    await waitTitle(page, 'paused at tick 301');
  } catch (e) {
    fail(`context loss: ${e.message}`);
  }
  await page.close();
}


// The canvas on whole device pixels: a pattern of single pixels drawn
// through the view shows on the screen exactly as the canvas holds it, at
// each device scale (a real one: Chromium resamples the screenshots of an
// emulated one).
if (want('device-pixels')) for (const screen of [
  {width: 1366, height: 768, scale: 1},
  {width: 1280, height: 720, scale: 1.5},
  {width: 1366, height: 768, scale: 2},
  {width: 600, height: 900, scale: 3},
  {width: 900, height: 500, scale: 3},
]) {
  const what = `${screen.width}x${screen.height} at ${screen.scale}x`;
  const own = await launch([], screen);
  const page = await own.newPage();
  page.on('pageerror', (e) => fail(`device pixels: page error: ${e.message}`));
  await page.goto(origin + '/index.html?demo=glowblobs&stop=1');
  try {
    await waitTitle(page, 'stopped at 1');
    await pause(300);
    const placed = await page.evaluate(() => {
      const view = window.demoView, canvas = view.canvas;
      const w = 320, h = 200;
      const rgba = new Uint8Array(w * h * 4);
      for (let i = 0; i < w * h; ++i) rgba.fill(((i % w) + Math.floor(i / w)) % 2 ? 255 : 0, i * 4, i * 4 + 4);
      view.show(rgba, w, h);
      const r = canvas.getBoundingClientRect();
      return {x: r.left * devicePixelRatio, y: r.top * devicePixelRatio, w: canvas.width, h: canvas.height,
        inner: `${innerWidth}x${innerHeight} at ${devicePixelRatio}x`,
        cw: r.width * devicePixelRatio, ch: r.height * devicePixelRatio};
    });
    await pause(300);
    // The canvas's own pixels, and the screen's over the same device pixels.
    const canvasPixels = await page.evaluate(() => {
      const view = window.demoView, gl = view.gl, canvas = view.canvas;
      view.draw();
      const pixels = new Uint8Array(canvas.width * canvas.height * 4);
      gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      // Rows bottom up in GL; one grey level a pixel is enough.
      const grey = new Uint8Array(canvas.width * canvas.height);
      for (let y = 0; y < canvas.height; ++y)
        for (let x = 0; x < canvas.width; ++x) grey[y * canvas.width + x] = pixels[((canvas.height - 1 - y) * canvas.width + x) * 4];
      let text = '';
      for (let at = 0; at < grey.length; at += 8192) text += String.fromCharCode(...grey.subarray(at, at + 8192));
      return btoa(text);
    });
    const ownGrey = Buffer.from(canvasPixels, 'base64');
    // The whole screen, device pixel for device pixel, and the canvas's
    // place in it.
    const shot = readPngBuffer(await page.screenshot({encoding: 'binary', captureBeyondViewport: false}));
    const x0 = Math.round(placed.x), y0 = Math.round(placed.y);
    let worst = 0, count = 0;
    for (let y = 0; y < placed.h; ++y) {
      for (let x = 0; x < placed.w; ++x) {
        const d = Math.abs(shot.rgb[((y0 + y) * shot.width + x0 + x) * 3] - ownGrey[y * placed.w + x]);
        worst = Math.max(worst, d);
        if (d > 8) ++count;
      }
    }
    if (count > 0)
      fail(`device pixels at ${what}: canvas at ${placed.x.toFixed(2)},${placed.y.toFixed(2)} ` +
          `${placed.w}x${placed.h} in a ${placed.cw.toFixed(2)}x${placed.ch.toFixed(2)} box; ` +
          `${count} screen pixels differ (worst ${worst})`);
    else console.log(`ok device pixels at ${placed.inner}: canvas ${placed.w}x${placed.h} at ` +
        `${Math.round(placed.x)},${Math.round(placed.y)}, the screen shows it as it is`);
  } catch (e) {
    fail(`device pixels at ${what}: ${e.message}`);
  }
  await own.close();
}

// A demo chosen from the chooser starts fresh, at its own seed, live; the
// address follows it.
if (want('chooser')) for (const query of ['demo=pointcloud&seed=5097698&keys=92:x&t=176', 'demo=glowblobs&keys=600:a&stop=720']) {
  const page = await openPage(browser, query);
  try {
    await waitTitle(page, /t=/.test(query) ? 'paused at tick 176' : 'stopped at 720');
    await page.click('button[data-demo="plasmascroll"]');
    await statusStarts(page, 'plasmascroll: any key, click or tap ends the animation');
    const search = await page.evaluate(() => location.search);
    await pause(500);
    const title = await page.title();
    if (search !== '?demo=plasmascroll' || title !== 'VGA demos: plasmascroll')
      fail(`chooser after ${query}: the address is ${search}, the title "${title}"`);
    else console.log(`ok chooser after ${query}: plasmascroll fresh, at ${search}`);
  } catch (e) {
    fail(`chooser after ${query}: ${e.message}`);
  }
  await page.close();
}

// A far t= says so instead of seeking for hours.
if (want('far-seek')) {
  const page = await openPage(browser, 'demo=plasmascroll&t=1000000000');
  try {
    await page.waitForFunction(() => !document.getElementById('message').hidden, {timeout: 10000});
    const text = await page.$eval('#message', (e) => e.textContent);
    if (!text.includes('t= is too far')) fail(`far t=: the message is "${text}"`);
    await page.click('button[data-demo="glowblobs"]');
    await statusStarts(page, 'glowblobs: any key');
    console.log(`ok far t=: "${text}", and the chooser then runs a demo`);
    // The farthest one taken shows its progress, and a choice stops it.
    await page.goto(origin + '/index.html?demo=pointcloud&seed=1&t=1000000');
    await statusStarts(page, 'pointcloud: going to tick 1000000, at tick');
    const progress = await page.$eval('#status', (e) => e.textContent);
    const clicked = Date.now();
    await page.click('button[data-demo="glowblobs"]');
    await statusStarts(page, 'glowblobs: any key', 5000);
    console.log(`ok t=1000000: "${progress}", stopped by a choice in ${Date.now() - clicked} ms`);
  } catch (e) {
    fail(`far t=: ${e.message}`);
  }
  await page.close();
}

// Mute is kept through a reload; Tab at load goes to the chooser, not to
// the demo.
if (want('mute-tab')) {
  const page = await openPage(browser, 'demo=glowblobs');
  try {
    await statusStarts(page, 'glowblobs: any key');
    await page.keyboard.press('Tab');
    const first = await page.evaluate(() => document.activeElement.dataset.demo);
    if (first !== 'pointcloud') fail(`Tab at load went to ${first}`);
    // On through the chooser to the picture, which says how to leave it;
    // there Tab is the demo's, and Esc then Tab goes on to the buttons.
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Tab');
    const hint = await page.evaluate(() => [document.activeElement.id,
      document.getElementById('picture-hint').getBoundingClientRect().width]);
    if (hint[0] !== 'picture' || !(hint[1] > 50)) fail(`Tab into the picture: the focus on ${hint[0]}, the hint ${hint[1]} wide`);
    await page.keyboard.press('Tab');
    const stays = await page.evaluate(() => document.activeElement.id);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    const left = await page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    if (stays !== 'picture' || left === 'picture') fail(`in the picture Tab left it for ${stays}; Esc, Tab went to ${left}`);
    await page.click('#mute');
    await page.reload();
    await statusStarts(page, 'glowblobs: any key');
    const muted = await page.evaluate(() => [window.demoSpeaker.muted,
      document.getElementById('mute').getAttribute('aria-pressed')]);
    if (muted[0] !== true || muted[1] !== 'true') fail(`mute after a reload: ${muted}`);
    else console.log(`ok Tab at load reaches the chooser, then the picture (its hint shown), Esc and Tab ${left}; ` +
        'Mute stays after a reload');
  } catch (e) {
    fail(`mute and Tab: ${e.message}`);
  }
  await page.close();
}

// A slow network (2 s round trip, 50 KiB/s): the chooser at once, the
// download's progress in the picture's place, and a new choice cancels it.
if (want('slow-network')) {
  const page = await browser.newPage();
  await page.setBypassServiceWorker(true);
  page.on('pageerror', (e) => fail(`slow network: page error: ${e.message}`));
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
      {offline: false, latency: 2000, downloadThroughput: 50 * 1024, uploadThroughput: 50 * 1024});
  const aborted = [];
  page.on('requestfailed', (r) => aborted.push(new URL(r.url()).pathname));
  try {
    const opened = Date.now();
    page.goto(origin + '/index.html?demo=plasmascroll').catch(() => {});
    await page.waitForSelector('#chooser button[data-demo="glowblobs"]', {visible: true, timeout: 20000});
    const chooserAfter = Date.now() - opened;
    await page.waitForFunction(() => !document.getElementById('loading').hidden, {timeout: 60000, polling: 100});
    const progressAfter = Date.now() - opened;
    await page.waitForFunction(() => document.getElementById('loading-bar').value > 0.02,
        {timeout: 60000, polling: 100});
    const text = await page.$eval('#loading-text', (e) => e.textContent);
    await page.click('button[data-demo="glowblobs"]');
    await page.waitForFunction(() => document.getElementById('loading-text').textContent.includes('glowblobs'),
        {timeout: 10000, polling: 100});
    const switched = Date.now();
    await cdp.send('Network.emulateNetworkConditions',
        {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
    await statusStarts(page, 'glowblobs: any key', 60000);
    if (!aborted.includes('/plasmascroll.wasm')) fail(`slow network: the first download was not cancelled (${aborted})`);
    else console.log(`ok slow network: the chooser after ${chooserAfter} ms, the download's progress after ${progressAfter} ms ("${text}"), the new choice ` +
        `cancelled the download and ran ${Date.now() - switched} ms later`);
  } catch (e) {
    fail(`slow network: ${e.message}`);
  }
  await page.close();
}

// A new build deployed while a page of the old one is open, its service
// worker in charge: the next load comes up on the new build (the page
// loads again by itself), and each page asks only for its own build's
// demos.
if (want('update')) {
  const copy = join(work, 'site');
  cpSync(site, copy, {recursive: true});
  root = copy;
  const own = await launch();
  const page = await own.newPage();
  page.on('pageerror', (e) => fail(`update: page error: ${e.message}`));
  const asked = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.pathname.endsWith('.wasm')) asked.push(url.searchParams.get('v'));
  });
  try {
    await page.goto(origin + '/index.html?demo=glowblobs');
    await statusStarts(page, 'glowblobs: any key');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 30000, polling: 100});
    const old = await page.evaluate(() => window.demoVersion);
    // The new build: another version in demos.js and in the worker.
    const fresh = 'f'.repeat(old.length);
    for (const file of ['demos.js', 'sw.js']) {
      const path = join(copy, file);
      writeFileSync(path, readFileSync(path, 'utf8').replaceAll(old, fresh));
    }
    await page.reload();
    await page.waitForFunction((v) => window.demoVersion === v, {timeout: 30000, polling: 100}, fresh);
    await statusStarts(page, 'glowblobs: any key');
    const versions = [...new Set(asked)];
    if (asked[asked.length - 1] !== fresh || versions.some((v) => v !== old && v !== fresh))
      fail(`update: the demos were asked for as ${asked.join(', ')}`);
    else console.log(`ok update: a page of build ${old}, then after one reload of build ${fresh}`);
  } catch (e) {
    fail(`update: ${e.message} (version ${await page.evaluate(() => window.demoVersion).catch(() => '?')})`);
  }
  await own.close();
  root = site;
}

await browser.close();
server.close();
rmSync(work, {recursive: true, force: true});
console.log(failures === 0 ? 'all passed' : `${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
