// SPDX-License-Identifier: MIT
// The clock's unit of time, shared by the machine, the run and the hosts.
#pragma once
#include <cstdint>

namespace demolib::detail {

// The retrace rate, the one value every other is derived from (and the
// build writes out for the scripts, the man pages and the web page):
// 70,086 ticks in 1000 s, 70.086 Hz.
inline constexpr int kTicksPerKilosecond = 70'086;
// Time is counted in units of one millionth of a tick, so that one retrace
// period is exactly 1,000,000 units and one millisecond exactly
// kTicksPerKilosecond: both clocks stay integer and the headless run is
// exact.
using Time = int64_t;
inline constexpr Time kUnitsPerTick = 1'000'000;
inline constexpr Time kUnitsPerMs = kTicksPerKilosecond;
inline constexpr Time kUnitsPerSecond = kUnitsPerMs * 1000;
// Mode 13h has 449 lines per frame; the vertical retrace pulse spans 2 of
// them and the retrace clock's tick is its end.
inline constexpr Time kRetraceUnits = 2 * kUnitsPerTick / 449;

inline constexpr int64_t TickAtOrBefore(Time t) {
  return t >= 0 ? t / kUnitsPerTick : -((-t + kUnitsPerTick - 1) / kUnitsPerTick);
}

}  // namespace demolib::detail
