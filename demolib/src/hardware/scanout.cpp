// SPDX-License-Identifier: MIT
// The scanout: the picture derived from video memory, the sequencer and CRT
// controller registers and the DAC, as the VGA's display pipeline forms it.
#include <algorithm>

#include "hardware/hardware.h"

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
  const bool chain4 = (vga.seq[kSeqMemoryMode] & kMemoryModeChain4) != 0;
  const bool dword = (vga.crtc[kCrtcUnderlineLocation] & kUnderlineDoubleword) != 0;
  const bool byte_mode = (vga.crtc[kCrtcModeControl] & kModeControlByteMode) != 0;
  const uint8_t max_scan_line = vga.crtc[kCrtcMaxScanLine];
  const int scan_lines_per_row =
      ((max_scan_line & kMaxScanLineMask) + 1) * ((max_scan_line & kMaxScanLineDouble) ? 2 : 1);
  const unsigned stride = 2u * vga.crtc[kCrtcOffset];
  const unsigned start =
      static_cast<unsigned>(vga.crtc[kCrtcStartAddressHigh]) << 8 | vga.crtc[kCrtcStartAddressLow];
  // Mode 13h as the BIOS sets it shows the CPU window's first 64000 bytes
  // in order: the general path below gives the same picture, slower.
  if (chain4 && dword && scan_lines_per_row == 2 && stride == 80 && start == 0) {
    std::copy_n(memory.begin(), out.pixels.size(), out.pixels.begin());
    return;
  }
  int previous_row = -1;
  for (int y = 0; y < kPictureHeight; ++y) {
    // The picture keeps every second line of the 400-line raster.
    const unsigned row = static_cast<unsigned>(2 * y / scan_lines_per_row);
    uint8_t* line = &out.pixels[static_cast<size_t>(y) * kPictureWidth];
    // A line shows only its character row's addresses: the lines of a row
    // that repeats (the block mode's eight scan lines) are the same.
    if (static_cast<int>(row) == previous_row) {
      std::copy_n(line - kPictureWidth, kPictureWidth, line);
      continue;
    }
    previous_row = static_cast<int>(row);
    const unsigned row_start = start + row * stride;
    if (!chain4 && !dword && byte_mode) {
      // Unchained byte addressing: each address's byte shows on all four
      // planes' pixels.
      for (unsigned k = 0; k < 80; ++k)
        std::fill_n(line + 4 * k, 4, memory[(row_start + k) & 0xFFFF]);
      continue;
    }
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
