// SPDX-License-Identifier: MIT
// The real clock on Linux: CLOCK_MONOTONIC and absolute sleeps.
#include "run/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>

#include "run/interrupt.h"

namespace demolib::detail {
namespace {

// RealNow() is g_origin plus the host time since g_start times g_speed, and SleepUntil() inverts
// that, so the three must stay consistent.
timespec g_start{};  // CLOCK_MONOTONIC at time g_origin
Time g_origin = 0;
double g_speed = 1.0;

// Clock units of the host's time since g_start.
Time HostUnits() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t sec = ts.tv_sec - g_start.tv_sec;
  // Can be negative: from 5.9 s to 6.1 s gives 1 s and -800 ms, which still sum to 200 ms.
  const int64_t nsec = ts.tv_nsec - g_start.tv_nsec;
  return sec * kUnitsPerSecond + nsec * kUnitsPerMs / 1'000'000;
}

}  // namespace

void StartRealClock() {
  clock_gettime(CLOCK_MONOTONIC, &g_start);
  g_origin = 0;
  g_speed = 1.0;
}

void SetRealNow(Time now) {
  clock_gettime(CLOCK_MONOTONIC, &g_start);
  g_origin = now;
}

void SetClockSpeed(double speed) {
  // Rebased while g_speed is still the old one; otherwise the new speed would rescale time already
  // run and the clock would jump.
  SetRealNow(RealNow());
  g_speed = speed;
}

void ShiftRealClock(int64_t ns) {
  // The nanoseconds may carry: 0.7 s shifted by 1.5 s gives a total of 1.2 s, so 2 s and 0.2 s.
  const int64_t total = g_start.tv_nsec + ns % 1'000'000'000;
  g_start.tv_sec += static_cast<time_t>(ns / 1'000'000'000 + total / 1'000'000'000);
  g_start.tv_nsec = static_cast<long>(total % 1'000'000'000);
}

Time RealNow() {
  const Time host = HostUnits();
  return g_origin +
         (g_speed == 1.0 ? host : static_cast<Time>(static_cast<double>(host) * g_speed));
}

void SleepUntil(Time t) {
  t -= g_origin;
  // Rounded up so as not to wake before t: at speed 2, t = 5 needs 3 host units, as 2 would read
  // 4.
  if (g_speed != 1.0) t = static_cast<Time>(std::ceil(static_cast<double>(t) / g_speed));
  const int64_t ns_total =
      t / kUnitsPerSecond * 1'000'000'000 + (t % kUnitsPerSecond) * 1'000'000 / kUnitsPerMs;
  timespec deadline = g_start;
  deadline.tv_sec += ns_total / 1'000'000'000;
  deadline.tv_nsec += ns_total % 1'000'000'000;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_nsec -= 1'000'000'000;
    ++deadline.tv_sec;
  }
  // The deadline is absolute, so sleeping again after a signal adds no delay.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    if (InterruptRequested()) return;
  }
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace demolib::detail
