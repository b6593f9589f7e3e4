// SPDX-License-Identifier: MIT
// The browser tests' start: Debian's Chromium, the built page and
// puppeteer-core, any of them missing a skip (77); and the page's folder
// served over HTTP as any static host serves it.
import {existsSync, readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {extname, join} from 'node:path';

export const kSkip = 77;

// The policy the README gives the page.
export const kPagePolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self' data:";

// Chromium's path and puppeteer, or a skip when either is missing or the
// site lacks the file needed (what: the page it belongs to).
export async function startUp(site, needed, what) {
  const chromium = process.env.DEMOS_CHROMIUM || '/usr/bin/chromium';
  if (!existsSync(chromium)) {
    console.log('SKIP: no Chromium at ' + chromium);
    process.exit(kSkip);
  }
  if (!site || !existsSync(join(site, needed))) {
    console.log('SKIP: no ' + what + ' in ' + site + ' (build it with tools/build-web.sh)');
    process.exit(kSkip);
  }
  try {
    return {chromium, puppeteer: (await import('puppeteer-core')).default};
  } catch (e) {
    console.log('SKIP: puppeteer-core is not installed (tools/install-deps.sh installs it)');
    process.exit(kSkip);
  }
}

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm'};

// Serves site on a free port of 127.0.0.1; policy(url) gives the
// Content-Security-Policy of a request (none when empty). Returns the
// server and its origin.
export async function serve(site, policy) {
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://x');
    const name = decodeURIComponent(url.pathname);
    const path = join(site, name.endsWith('/') ? name + 'index.html' : name);
    if (!path.startsWith(site) || !existsSync(path)) {
      response.writeHead(404).end();
      return;
    }
    const headers = {'Content-Type': kTypes[extname(path)] || 'application/octet-stream'};
    const csp = policy(url);
    if (csp) headers['Content-Security-Policy'] = csp;
    response.writeHead(200, headers);
    response.end(readFileSync(path));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, origin: 'http://127.0.0.1:' + server.address().port};
}
