// SPDX-License-Identifier: MIT
// What the display shows: the finished picture the scanout forms from the
// machine, and all a host ever sees of it.
#pragma once
#include <array>
#include <cstdint>

#include "demolib/vga_hardware.h"

namespace demolib::detail {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// The graphics picture's size, and its height at 4:3 with square pixels.
inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;
inline constexpr int kPictureHeight43 = 240;

// In graphics modes a 320x200 picture (every second line of the 400-line
// raster) and its palette, in text mode the cells and the cursor. The cells
// stand in every mode, for text dumps of a graphics screen.
struct Picture {
  bool text = true;
  std::array<uint8_t, kPictureWidth * kPictureHeight> pixels{};
  std::array<Rgb6, 256> palette{};
  // Character in the low byte, attribute in the high byte, as at B800h.
  std::array<uint16_t, kTextColumns * kTextRows> cells{};
  int cursor_x = 0, cursor_y = 0;
};

}  // namespace demolib::detail
