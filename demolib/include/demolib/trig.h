// SPDX-License-Identifier: MIT
// Sine and cosine by an 8-bit angle, amplitude 255 (8.8 fixed point, 256 is
// 1.0), period 255 steps: index 255 repeats index 0.
#pragma once
#include <array>
#include <cstdint>

namespace demolib {

extern const std::array<int16_t, 256> SinTab;
extern const std::array<int16_t, 256> CosTab;

}  // namespace demolib
