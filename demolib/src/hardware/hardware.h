// SPDX-License-Identifier: MIT
// The machine's pure hardware: the text screen's memory, the registers as
// the mode sets load them, the default palette, the retrace's timing and
// the scanout. Nothing here waits on the clock or calls the run.
#pragma once
#include <array>
#include <cstdint>

#include "demolib/vga_hardware.h"
#include "hardware/picture.h"
#include "hardware/time.h"

namespace demolib::detail {

struct TextScreen {
  TextScreen() { cells.fill(0x0720); }  // blank, light grey on black
  // Character in the low byte, attribute in the high byte, as at B800h.
  std::array<uint16_t, kTextColumns * kTextRows> cells{};
  int cursor_x = 0, cursor_y = 0;  // 0-based
  int win_x1 = 0, win_y1 = 0, win_x2 = kTextColumns - 1, win_y2 = kTextRows - 1;
  uint8_t text_attr = 0x07;
  uint8_t norm_attr = 0x07;
};

// The VGA's standard 256-colour palette as mode 13h loads it.
const std::array<Rgb6, 256>& DefaultPalette();
// Register values after the mode sets.
void LoadModeRegisters(Vga& vga, uint8_t mode);

// The scanout: the picture the display shows, formed from video memory,
// the registers, the DAC and the text cells.
void Scanout(const Vga& vga, const TextScreen& text, const std::array<uint8_t, 65536>& memory,
             Picture& out);

// Whether the vertical retrace pulse is on at time t.
bool InRetrace(Time t);

}  // namespace demolib::detail
