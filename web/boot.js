// SPDX-License-Identifier: MIT
// A classic script, so that it runs where the page's modules cannot: opened
// from a file, the browser refuses to load them, and the page says why.
if (location.protocol === 'file:') {
  document.addEventListener('DOMContentLoaded', function () {
    const message = document.getElementById('message');
    message.textContent = 'This page cannot run from a file: browsers load its ' +
        'modules only over HTTP. Serve the folder it is in, for example with ' +
        './tools/serve-web.sh 8000 in the source tree (or python3 -m http.server ' +
        '8000 in this folder), and open http://127.0.0.1:8000/ instead.';
    message.hidden = false;
  });
}
