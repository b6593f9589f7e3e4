// SPDX-License-Identifier: MIT
// The random generator: seed' = seed * 134775813 + 1 (mod 2^32); a value
// below n is the high part of seed' * n.
#include "demolib/random.h"

#include <chrono>

#include "machine/machine.h"

namespace demolib {

using detail::M;

void Randomize() {
  detail::NoteCall(false);
  if (M().fixed_seed) {
    M().rand_seed = *M().fixed_seed;
    return;
  }
  // The time of day in hundredths of a second, as DOS reports it. Under the
  // virtual clock the day starts with the run, so headless runs repeat.
  int64_t hundredths;
  if (!detail::TheRun().ClockIsReal()) {
    hundredths = detail::TheRun().Now() / (detail::kUnitsPerSecond / 100);
  } else {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 10;
  }
  M().rand_seed = static_cast<uint32_t>(hundredths % (24 * 3600 * 100));
}

uint16_t Random(uint16_t n) {
  detail::NoteCall(false);
  uint32_t& seed = M().rand_seed;
  seed = seed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(seed) * n) >> 32);
}

}  // namespace demolib
