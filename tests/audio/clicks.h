// SPDX-License-Identifier: MIT
// Finding the speaker's clicks in a rendered signal, from the samples alone.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace audio_test {

struct Click {
  int64_t start = 0;   // first sample
  int64_t length = 0;  // samples
  double hz = 0;       // from the zero crossings; 0 when too short to tell
};

// The frequency of x[a, b) from its sign changes, each placed between its
// two samples by linear interpolation.
inline double CrossingHz(const std::vector<int16_t>& x, int64_t a, int64_t b) {
  double first = -1, last = -1;
  int crossings = 0;
  int64_t prev = -1;
  for (int64_t k = a; k < b; ++k) {
    const double y = x[static_cast<size_t>(k)];
    if (y == 0) continue;
    if (prev >= 0) {
      const double y0 = x[static_cast<size_t>(prev)];
      if ((y0 > 0) != (y > 0)) {
        const double at = static_cast<double>(prev) + static_cast<double>(k - prev) * y0 / (y0 - y);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    }
    prev = k;
  }
  if (crossings < 3) return 0;
  return (crossings - 1) / 2.0 / ((last - first) / 48000.0);
}

// Clicks are stretches of sound between silences (runs of zero samples
// longer than `gap`); clicks that abut are told apart by the dip between
// them, where the local peak over 5 samples (half a cycle of the 5000 Hz
// click) stays under half of full_level. The click boundary is the middle
// of the dip.
inline std::vector<Click> FindClicks(const std::vector<int16_t>& x, int full_level,
                                     int64_t gap = 2) {
  const int64_t n = static_cast<int64_t>(x.size());
  auto at = [&](int64_t i) { return int{x[static_cast<size_t>(i)]}; };
  auto low = [&](int64_t i) {
    for (int64_t j = std::max<int64_t>(0, i - 2); j <= std::min(n - 1, i + 2); ++j)
      if (2 * std::abs(at(j)) >= full_level) return false;
    return true;
  };
  std::vector<Click> clicks;
  int64_t i = 0;
  while (i < n) {
    if (at(i) == 0) {
      ++i;
      continue;
    }
    // One stretch of sound: [i, end).
    int64_t end = i, zeros = 0;
    for (int64_t k = i; k < n && zeros <= gap; ++k) {
      if (at(k) != 0) {
        end = k + 1;
        zeros = 0;
      } else {
        ++zeros;
      }
    }
    // Its boundaries: the dips strictly inside it.
    std::vector<int64_t> bounds{i};
    int64_t k = i;
    while (k < end && low(k)) ++k;  // the fade-in
    while (k < end) {
      if (!low(k)) {
        ++k;
        continue;
      }
      int64_t d = k;
      while (d < end && low(d)) ++d;
      if (d < end) bounds.push_back((k + d) / 2);
      k = d;
    }
    bounds.push_back(end);
    for (size_t b = 0; b + 1 < bounds.size(); ++b)
      clicks.push_back(
          {bounds[b], bounds[b + 1] - bounds[b], CrossingHz(x, bounds[b], bounds[b + 1])});
    i = end;
  }
  return clicks;
}

}  // namespace audio_test
