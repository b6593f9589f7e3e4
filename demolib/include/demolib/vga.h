// SPDX-License-Identifier: MIT
// The VGA as the programs drive it: mode set, retrace wait, the CPU window at
// A000h, and the DAC, sequencer and CRT controller ports (the registers
// and the ROM font are in vga_hardware.h).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "demolib/vga_hardware.h"
#include "demolib/vga_ports.h"

namespace demolib {

// The 64 KiB CPU window at A000h. In mode 13h pixel (x, y) is byte
// y * 320 + x; bytes 64000..65535 are never shown.
extern std::array<uint8_t, 65536> FrameBuffer;

// Video BIOS mode set. 13h: 320x200x256, memory cleared, default palette.
// 3: text mode (the console's TextMode also resets its window and colour).
void SetVideoMode(uint8_t mode);

// Returns at the end of the next vertical retrace (of the current one when
// called during a retrace). 70.086 retraces a second.
void WaitRetrace();

// Stores colour at FrameBuffer offset (y * 320 + x) modulo 65536, unclipped.
inline void PutPixel(uint16_t x, uint16_t y, uint8_t colour) {
  FrameBuffer[static_cast<uint16_t>(y * 320u + x)] = colour;
}

namespace detail {

// The machine record's VGA.
extern Vga& g_vga;

// Every port but the DAC's write ports.
void PortOutOther(uint16_t port, uint8_t value);

}  // namespace detail

// Port I/O, the ports of vga_ports.h. A 16-bit output writes the low byte to
// the port and the high byte to the port after it.
inline void PortOut(uint16_t port, uint8_t value) {
  detail::Vga& vga = detail::g_vga;
  if (port == kDacData) {
    // Each component keeps its low 6 bits, taken when blue completes the
    // colour; the index then moves on, 255 wrapping to 0.
    const uint8_t phase = vga.dac_write_phase;
    if (phase < 2) {
      vga.dac_latch[phase] = value;
      vga.dac_write_phase = static_cast<uint8_t>(phase + 1);
    } else {
      // Two byte loads, each forwarded from its store: merged into one
      // 16-bit load right after the two byte stores, it stalls the upload.
      const uint8_t red = vga.dac_latch[0];
      std::atomic_signal_fence(std::memory_order_seq_cst);
      const uint8_t green = vga.dac_latch[1];
      vga.dac[vga.dac_write_index++] = {static_cast<uint8_t>(red & 0x3F),
                                        static_cast<uint8_t>(green & 0x3F),
                                        static_cast<uint8_t>(value & 0x3F)};
      vga.dac_write_phase = 0;
    }
  } else if (port == kDacWriteIndex) {
    vga.dac_write_index = value;
    vga.dac_write_phase = 0;
  } else {
    detail::PortOutOther(port, value);
  }
}
void PortOutWord(uint16_t port, uint16_t value);
uint8_t PortIn(uint16_t port);

}  // namespace demolib
