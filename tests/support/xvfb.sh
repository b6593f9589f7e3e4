# SPDX-License-Identifier: MIT
# Sourced by the tests that open windows. start_xvfb WIDTHxHEIGHT starts a
# private Xvfb on a free display number, sets xvfb to its pid and DISPLAY to
# it (with no Wayland beside it); the caller's fail reports a server that
# did not come up, and its cleanup stops it. -noreset: the server would
# otherwise reset when its last client leaves, and a test's next window
# would race that reset.
start_xvfb() {
  rm -f "$work/display"
  Xvfb -displayfd 9 -screen 0 "${1}x24" -nolisten tcp -noreset 9>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -1 "$work/display")"
  unset WAYLAND_DISPLAY
}
