// SPDX-License-Identifier: MIT
// The blob palette: six ramps in registers 1..254, black to green, green to
// white, white to blue, blue to red, red to green, green to half green.
// Registers 0 and 255 keep the mode set's black.
#include "glowblobs.h"

#include "demolib/vga.h"

namespace glowblobs {

namespace {

void SetEntry(int Register, int Red, int Green, int Blue) {
  demolib::PortOut(demolib::kDacWriteIndex, static_cast<uint8_t>(Register));
  demolib::PortOut(demolib::kDacData, static_cast<uint8_t>(Red));
  demolib::PortOut(demolib::kDacData, static_cast<uint8_t>(Green));
  demolib::PortOut(demolib::kDacData, static_cast<uint8_t>(Blue));
}

}  // namespace

void SetBlobPalette() {
  for (int i = 1; i <= 32; ++i) SetEntry(i, 0, 2 * i - 1, 0);
  for (int i = 1; i <= 32; ++i) SetEntry(32 + i, 2 * i - 1, 63, 2 * i - 1);
  for (int i = 1; i <= 32; ++i) SetEntry(64 + i, 64 - 2 * i, 64 - 2 * i, 63);
  for (int i = 1; i <= 63; ++i) SetEntry(96 + i, i, 0, 63 - i);
  for (int i = 1; i <= 63; ++i) SetEntry(159 + i, 63 - i, i, 0);
  for (int i = 1; i <= 32; ++i) SetEntry(222 + i, 0, 63 - i, 0);
}

}  // namespace glowblobs
