// SPDX-License-Identifier: MIT
// The real clock in the web page: the browser's performance.now(), less the
// time the page did not run at all (a hidden tab, a stalled main thread), so
// that coming back the run goes on where it was instead of replaying the
// ticks it missed. The run goes in slices, one an animation frame: within
// one, sleeping returns at once and the clock reads the deadline slept to;
// the first sleep past the slice gives the browser its turn (Asyncify).
#include <cmath>

#include "hosts/web/web_host.h"
#include "run/clock.h"

extern "C" {
double web_now_ms();
double web_wall_ms();
void web_clock_start();
void web_sleep_until(double ms);
}

namespace demolib::detail {
namespace {

double g_start_ms = 0;  // the browser's time at g_origin
Time g_origin = 0;
double g_speed = 1.0;

}  // namespace

void StartRealClock() {
  web_clock_start();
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

// Rounded: a deadline slept to reads back as itself.
Time RealNow() {
  return g_origin + std::llround((web_now_ms() - g_start_ms) * g_speed * kUnitsPerMs);
}

void SleepUntil(Time t) {
  web_sleep_until(g_start_ms + static_cast<double>(t - g_origin) / g_speed / kUnitsPerMs);
}

// What the pause measures: the time that passed, not the run's clock.
int64_t MonotonicNs() { return static_cast<int64_t>(web_wall_ms() * 1'000'000); }

}  // namespace demolib::detail

namespace demolib::host {

detail::Time WebWallNow() {
  using namespace detail;
  return g_origin + std::llround((web_wall_ms() - g_start_ms) * g_speed * kUnitsPerMs);
}

}  // namespace demolib::host
