// SPDX-License-Identifier: MIT
// The host's own timer spread, to read the window benchmark against: a
// loop that sleeps to absolute 70.086 Hz deadlines (clock_nanosleep with
// TIMER_ABSTIME, as the retrace clock does) and does nothing else.
//
//   window_sleep [SECONDS]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hardware/time.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const double hz = demolib::detail::kTicksPerKilosecond / 1000.0;
  const double period_ns = 1e9 / hz;
  const int n = static_cast<int>(seconds * hz);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::vector<double> late, intervals;
  double previous = 0;
  for (int i = 1; i <= n; ++i) {
    const long long ns = static_cast<long long>(i * period_ns);
    timespec deadline = start;
    deadline.tv_sec += ns / 1'000'000'000;
    deadline.tv_nsec += ns % 1'000'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
      deadline.tv_nsec -= 1'000'000'000;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double t = (now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6;
    late.push_back(t - ns / 1e6);
    if (i > 1) intervals.push_back(std::abs(t - previous - period_ns / 1e6));
    previous = t;
  }
  std::sort(late.begin(), late.end());
  std::sort(intervals.begin(), intervals.end());
  auto at = [](const std::vector<double>& v, double q) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
  };
  std::printf(
      "bare %.3f Hz sleep loop, %d wake-ups: lateness p50 %.2f p99 %.2f max %.2f ms; "
      "interval p99 dev %.2f ms\n",
      hz, n, at(late, 0.5), at(late, 0.99), late.empty() ? 0 : late.back(), at(intervals, 0.99));
  return 0;
}
