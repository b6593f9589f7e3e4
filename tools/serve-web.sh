#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Serves the web page built by tools/build-web.sh on http://127.0.0.1:PORT/
# (default 8000), with application/wasm for .wasm and text/javascript for the
# modules.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
site=build-web/site
if [[ ! -f $site/index.html ]]; then
  echo "serve-web.sh: no page in $site; build it first with tools/build-web.sh" >&2
  exit 1
fi
echo "Serving http://127.0.0.1:$port/"
exec python3 -c '
import http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".html": "text/html", ".css": "text/css"}
    def end_headers(self):
        # A rebuilt page is seen at once.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), lambda *a: Handler(*a, directory=sys.argv[2])).serve_forever()
' "$port" "$site"
