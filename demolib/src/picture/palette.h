// SPDX-License-Identifier: MIT
// The DAC's colours as a screen shows them: 6-bit components as 8-bit
// ones, written once for the run and every host, and the two ways the
// hosts pack them into 32-bit words.
#pragma once
#include <cstdint>

#include "demolib/vga_hardware.h"

namespace demolib::detail {

// A 6-bit DAC component as an 8-bit one: 0 stays 0 and 63 becomes 255.
inline constexpr uint8_t Expand6(uint8_t v) {
  return static_cast<uint8_t>((v & 63) << 2 | (v & 63) >> 4);
}

struct Rgb8 {
  uint8_t r = 0, g = 0, b = 0;
};

inline constexpr Rgb8 ToRgb8(Rgb6 c) { return {Expand6(c.r), Expand6(c.g), Expand6(c.b)}; }

// Opaque, as 0xAARRGGBB (FFmpeg's palettes) and 0xAABBGGRR (R, G, B, A in
// memory: a canvas's pixels).
inline constexpr uint32_t PackArgb(Rgb8 c) {
  return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}
inline constexpr uint32_t PackAbgr(Rgb8 c) {
  return 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
}

}  // namespace demolib::detail
