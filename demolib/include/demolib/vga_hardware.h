// SPDX-License-Identifier: MIT
// The VGA's hardware as the programs and the platform share it: a DAC
// colour, the register file, its ports (vga_ports.h) and the ROM font. Nothing here waits on the
// clock; the services that do are in vga.h.
#pragma once
#include <array>
#include <cstdint>

#include "demolib/vga_ports.h"

namespace demolib {
namespace detail {

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb6&) const = default;
};

// The VGA's registers as the emulation keeps them, part of the machine
// record. They stand here so that the ports a palette effect drives hundreds
// of times a frame (3C8h, 3C9h) are written inline; programs use only the
// functions below.
struct Vga {
  uint8_t mode = 3;
  uint8_t seq_index = 0;
  std::array<uint8_t, 8> seq{};
  uint8_t crtc_index = 0;
  std::array<uint8_t, 25> crtc{};
  uint8_t gc_index = 0;
  std::array<uint8_t, 9> gc{};
  std::array<Rgb6, 256> dac{};
  uint8_t dac_write_index = 0;
  uint8_t dac_write_phase = 0;         // component 0..2 of the colour being written
  std::array<uint8_t, 2> dac_latch{};  // red and green until blue comes
  uint8_t dac_read_index = 0;
  uint8_t dac_read_phase = 0;
};

}  // namespace detail

// The machine's 8x8 font at F000:FA6Eh: 8 bytes per code 0..127, byte j is
// glyph row j from the top, bit 7 the leftmost pixel.
extern const std::array<uint8_t, 128 * 8> RomFont;

}  // namespace demolib
