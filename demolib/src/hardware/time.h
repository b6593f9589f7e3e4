// SPDX-License-Identifier: MIT
// The clock's unit of time, shared by the machine, the run and the hosts.
#pragma once
#include <cstdint>

namespace demolib::detail {

// Time is counted in units of 1/70,086,000 s, so that one retrace period is
// exactly 1,000,000 units and one millisecond exactly 70,086: both clocks
// stay integer and the headless run is exact.
using Time = int64_t;
inline constexpr Time kUnitsPerTick = 1'000'000;
inline constexpr Time kUnitsPerMs = 70'086;
inline constexpr Time kUnitsPerSecond = 70'086'000;
// The retrace rate as a fraction, for time bases that count whole ticks:
// 70,086 ticks in 1000 s (70.086 Hz).
inline constexpr int kTicksPerKilosecond = 70'086;
static_assert(kTicksPerKilosecond * kUnitsPerTick == kUnitsPerSecond * 1000);
// Mode 13h has 449 lines per frame; the vertical retrace pulse spans 2 of
// them and the retrace clock's tick is its end.
inline constexpr Time kRetraceUnits = 2 * kUnitsPerTick / 449;

inline constexpr int64_t TickAtOrBefore(Time t) {
  return t >= 0 ? t / kUnitsPerTick : -((-t + kUnitsPerTick - 1) / kUnitsPerTick);
}

}  // namespace demolib::detail
