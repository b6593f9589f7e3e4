// The scanout: the picture derived from video memory, the sequencer and CRT
// controller registers and the DAC, as the VGA's display pipeline forms it.
#include <algorithm>

#include "machine/machine.h"

namespace demolib::detail {

void Scanout(const Vga& vga, const TextScreen& text, const std::array<uint8_t, 65536>& memory,
             Picture& out) {
  out.palette = vga.dac;
  out.text = vga.mode != 0x13;
  // The text cells stand in every mode, for text dumps of a graphics screen.
  out.cells = text.cells;
  out.cursor_x = text.cursor_x;
  out.cursor_y = text.cursor_y;
  if (out.text) return;
  // 256-colour graphics: each character clock fetches one address and shows
  // the byte of each of the four planes as four pixels; 80 clocks a line.
  const bool chain4 = (vga.seq[4] & 0x08) != 0;
  const bool dword = (vga.crtc[0x14] & 0x40) != 0;
  const bool byte_mode = (vga.crtc[0x17] & 0x40) != 0;
  const int scan_lines_per_row = ((vga.crtc[0x09] & 0x1F) + 1) * ((vga.crtc[0x09] & 0x80) ? 2 : 1);
  const unsigned stride = 2u * vga.crtc[0x13];
  const unsigned start = static_cast<unsigned>(vga.crtc[0x0C]) << 8 | vga.crtc[0x0D];
  // Mode 13h as the BIOS sets it shows the CPU window's first 64000 bytes
  // in order: the general path below gives the same picture, slower.
  if (chain4 && dword && scan_lines_per_row == 2 && stride == 80 && start == 0) {
    std::copy_n(memory.begin(), out.pixels.size(), out.pixels.begin());
    return;
  }
  for (int y = 0; y < 200; ++y) {
    // The picture keeps every second line of the 400-line raster.
    const unsigned row = static_cast<unsigned>(2 * y / scan_lines_per_row);
    const unsigned row_start = start + row * stride;
    uint8_t* line = &out.pixels[static_cast<size_t>(y) * 320];
    for (unsigned k = 0; k < 80; ++k) {
      const unsigned counter = row_start + k;
      const unsigned address = (dword ? counter << 2 : byte_mode ? counter : counter << 1) & 0xFFFF;
      for (unsigned plane = 0; plane < 4; ++plane) {
        // Chained, plane p holds the CPU bytes whose offset has low bits p;
        // unchained with all planes enabled, every plane holds the CPU byte.
        const unsigned cpu = chain4 ? ((address & ~3u) | plane) : address;
        line[4 * k + plane] = memory[cpu & 0xFFFF];
      }
    }
  }
}

}  // namespace demolib::detail
