// SPDX-License-Identifier: MIT
// The host's real time, for the retrace clock in real time and for the
// hosts' own timing. Everything the run needs of the host's time is here,
// so that another host (a browser, with its own "now" and a sleep that
// yields to the page) replaces this one unit.
#pragma once
#include <cstdint>

#include "hardware/time.h"

namespace demolib::detail {

// Starts the real clock: RealNow() counts from here.
void StartRealClock();
// Moves the clock's origin later by ns: the time the run was paused.
void ShiftRealClock(int64_t ns);
// Clock units since StartRealClock(), at the clock's speed.
Time RealNow();
// The clock goes on from here at speed times the host's time (1: as the
// host's), and from time now when given.
void SetClockSpeed(double speed);
void SetRealNow(Time now);
// Sleeps until RealNow() reaches t (absolute, so that the ticks never
// drift); returns early when the run is interrupted.
void SleepUntil(Time t);
// The host's monotonic clock in nanoseconds.
int64_t MonotonicNs();

}  // namespace demolib::detail
