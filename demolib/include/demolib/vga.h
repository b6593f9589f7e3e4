// The VGA as the programs drive it: mode set, retrace wait, the CPU window at
// A000h, and the DAC, sequencer and CRT controller ports.
#pragma once
#include <array>
#include <cstdint>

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

// Port I/O, the ports of vga_ports.h. A 16-bit output writes the low byte to
// the port and the high byte to the port after it.
void PortOut(uint16_t port, uint8_t value);
void PortOutWord(uint16_t port, uint16_t value);
uint8_t PortIn(uint16_t port);

// The machine's 8x8 font at F000:FA6Eh: 8 bytes per code 0..127, byte j is
// glyph row j from the top, bit 7 the leftmost pixel.
extern const std::array<uint8_t, 128 * 8> RomFont;

}  // namespace demolib
