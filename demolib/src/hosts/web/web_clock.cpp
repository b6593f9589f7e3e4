// SPDX-License-Identifier: MIT
// The real clock in the web page: the browser's performance.now(), less the
// time the page did not run at all (a hidden tab, a stalled main thread), so
// that coming back the run goes on where it was instead of replaying the
// ticks it missed. Sleeping gives the browser its turn (Asyncify).
#include "run/clock.h"

extern "C" {
double web_now_ms();
void web_sleep_until(double ms);
}

namespace demolib::detail {
namespace {

double g_start_ms = 0;  // the browser's time at g_origin
Time g_origin = 0;
double g_speed = 1.0;

}  // namespace

void StartRealClock() {
  g_start_ms = web_now_ms();
  g_origin = 0;
  g_speed = 1.0;
}

void ShiftRealClock(int64_t ns) { g_start_ms += static_cast<double>(ns) / 1'000'000; }

void SetRealNow(Time now) {
  g_start_ms = web_now_ms();
  g_origin = now;
}

void SetClockSpeed(double speed) {
  SetRealNow(RealNow());
  g_speed = speed;
}

Time RealNow() {
  return g_origin + static_cast<Time>((web_now_ms() - g_start_ms) * g_speed * kUnitsPerMs);
}

void SleepUntil(Time t) {
  web_sleep_until(g_start_ms + static_cast<double>(t - g_origin) / g_speed / kUnitsPerMs);
}

int64_t MonotonicNs() { return static_cast<int64_t>(web_now_ms() * 1'000'000); }

}  // namespace demolib::detail
