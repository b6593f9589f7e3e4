// SPDX-License-Identifier: MIT
// A step back in the web page (headless Chromium) after 1, 10 and 60
// minutes of run: each demo opened paused there (t=TICK, a seek from tick
// 0), then Left pressed STEPS times on the picture; each step is timed from
// the key press to the title naming its tick (polled every 2 ms), its
// median printed.
//
//   node bench/web_step_back.mjs [SITE_DIR [STEPS [MINUTES...]]]
//     SITE_DIR default build-web/site; STEPS default 10; MINUTES 1 10 60
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

import {serve, startUp} from '../tests/web/start.mjs';

const here = new URL('.', import.meta.url).pathname;
const site = resolve(process.argv[2] || join(here, '../build-web/site'));
const steps = Number(process.argv[3] || 10);
const minutes = process.argv.length > 4 ? process.argv.slice(4).map(Number) : [1, 10, 60];
const {chromium, puppeteer} = await startUp(site, 'index.html', 'web page');
const {kDemos, kRetraceHz} = await import(pathToFileURL(join(site, 'demos.js')));
const {server, origin} = await serve(site, () => '');

// Chromium will not start as root without --no-sandbox.
const browser = await puppeteer.launch({executablePath: chromium, headless: true,
  args: process.getuid?.() === 0 ? ['--no-sandbox'] : []});
const pausedAt = (page, tick, timeout) => page.waitForFunction(
    (t) => document.title === 'paused at tick ' + t, {timeout, polling: 2}, tick);
console.log('demo          minutes   median      min      max');
for (const demo of kDemos) {
  for (const m of minutes) {
    const tick = Math.floor(m * 60 * kRetraceHz);
    const page = await browser.newPage();
    await page.goto(`${origin}/index.html?demo=${demo}&seed=1&t=${tick}`);
    await pausedAt(page, tick, 600000);
    await page.focus('#picture');
    const times = [];
    for (let k = 1; k <= steps; ++k) {
      const t0 = performance.now();
      await page.keyboard.press('ArrowLeft');
      await pausedAt(page, tick - k, 600000);
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    const ms = (x) => (x.toFixed(1) + ' ms').padStart(9);
    console.log(`${demo.padEnd(13)} ${String(m).padStart(7)} ${ms(times[(times.length - 1) >> 1])}` +
        `${ms(times[0])}${ms(times[times.length - 1])}`);
    await page.close();
  }
}
await browser.close();
server.close();
