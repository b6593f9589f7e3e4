#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Serves the web page built by tools/build-web.sh on http://127.0.0.1:PORT/
# (default 8000), with application/wasm for .wasm and text/javascript for the
# modules, and each file's .gz form (written by the build) to a browser that
# takes gzip.
set -euo pipefail
case ${1-} in
  -h | --help) sed -n '3,6s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
cd "$(dirname "$0")/.."
port=${1:-8000}
if (($# > 1)) || ! [[ $port =~ ^[0-9]+$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
  echo "serve-web.sh: the one argument is a port number from 1 to 65535 (try --help)" >&2
  exit 64
fi
site=build-web/site
if [[ ! -f $site/index.html ]]; then
  echo "serve-web.sh: no page in $site; build it first with tools/build-web.sh" >&2
  exit 1
fi
echo "Serving http://127.0.0.1:$port/"
exec python3 -c '
import http.server, os, re, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".html": "text/html", ".css": "text/css"}
    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        packed = path + ".gz"
        takes_gzip = re.search(r"\bgzip\b", self.headers.get("Accept-Encoding", ""))
        if not (takes_gzip and os.path.isfile(path) and os.path.isfile(packed)
                and os.path.getmtime(packed) >= os.path.getmtime(path)):
            return super().send_head()
        body = open(packed, "rb")
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(os.fstat(body.fileno()).st_size))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return body
    def end_headers(self):
        # A rebuilt page is seen at once (the service worker still serves
        # the build it has until the next load).
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), lambda *a: Handler(*a, directory=sys.argv[2])).serve_forever()
' "$port" "$site"
