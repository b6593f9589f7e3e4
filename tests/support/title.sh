# SPDX-License-Identifier: MIT
# Waits on the title a display gives the run, sourced by window.sh and
# terminal.sh after their title (which prints it now) and harness.sh.

# title_is TEXT: waits for the title to be TEXT.
title_is() {
  for _ in $(seq 100); do [ "$(title)" = "$1" ] && return 0; sleep 0.05; done
  fail "the title is \"$(title)\", expected \"$1\""
}
# paused_at: the tick the title says the run is paused at (waits for it).
paused_at() {
  local t
  for _ in $(seq 100); do
    t=$(title)
    # (the number alone: a passing note may follow it)
    case "$t" in *"paused at tick "*) t=${t##*paused at tick }; echo "${t%% *}"; return ;; esac
    sleep 0.05
  done
  fail "the title \"$t\" does not say the run is paused"
}
# still_paused_at N WHAT: half a second later the run is still paused at N.
still_paused_at() {
  sleep 0.5
  [ "$(paused_at)" = "$1" ] || fail "$2: the run went on (\"$(title)\")"
}
