// SPDX-License-Identifier: MIT
// The random generator: a 32-bit linear congruential sequence.
#pragma once
#include <cstdint>

namespace demolib {

void Randomize();             // seed from the time of day (or --seed)
uint16_t Random(uint16_t n);  // uniform integer 0..n-1; 0 when n is 0

}  // namespace demolib
