// SPDX-License-Identifier: MIT
// The VGA's registers as the BIOS mode sets load them, its default palette,
// and the retrace's place in each frame.
#include "hardware/hardware.h"

#include <cstddef>

namespace demolib::detail {
namespace {

// Standard register values of the two BIOS modes the programs use.
constexpr std::array<uint8_t, 5> kSeqMode13{0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::array<uint8_t, 25> kCrtcMode13{0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                              0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                              0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, 9> kGcMode13{0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
constexpr std::array<uint8_t, 5> kSeqMode3{0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<uint8_t, 25> kCrtcMode3{0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                             0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                             0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, 9> kGcMode3{0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};

std::array<Rgb6, 256> BuildDefaultPalette() {
  std::array<Rgb6, 256> p{};
  // 0..15: the text colours.
  constexpr uint8_t kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = {kText[i][0], kText[i][1], kText[i][2]};
  // 16..31: the grey ramp from black to white.
  constexpr uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  // 32..247: a 24-step hue wheel at three intensities and three saturations;
  // each block uses five component levels, low to high.
  constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  constexpr uint8_t kR[24] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                              4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  constexpr uint8_t kG[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3,
                              4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1};
  constexpr uint8_t kB[24] = {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
  for (int block = 0; block < 9; ++block)
    for (int h = 0; h < 24; ++h)
      p[32 + block * 24 + h] = {kLevels[block][kR[h]], kLevels[block][kG[h]],
                                kLevels[block][kB[h]]};
  // 248..255 stay black.
  return p;
}

}  // namespace

const std::array<Rgb6, 256>& DefaultPalette() {
  static const std::array<Rgb6, 256> palette = BuildDefaultPalette();
  return palette;
}

void LoadModeRegisters(Vga& vga, uint8_t mode) {
  vga.seq.fill(0);
  vga.crtc.fill(0);
  vga.gc.fill(0);
  const bool graphics = mode == 0x13;
  const auto& seq = graphics ? kSeqMode13 : kSeqMode3;
  const auto& crtc = graphics ? kCrtcMode13 : kCrtcMode3;
  const auto& gc = graphics ? kGcMode13 : kGcMode3;
  for (std::size_t i = 0; i < seq.size(); ++i) vga.seq[i] = seq[i];
  vga.crtc = crtc;
  vga.gc = gc;
}

bool InRetrace(Time t) {
  Time phase = t % kUnitsPerTick;
  if (phase < 0) phase += kUnitsPerTick;
  return phase >= kUnitsPerTick - kRetraceUnits;
}

}  // namespace demolib::detail
