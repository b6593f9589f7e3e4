// SPDX-License-Identifier: MIT
// The 80x50 block mode: mode 13h with chain-4 off, byte addressing and each
// memory row shown on 8 scan lines, so that one byte is one 4x4 block.
#include "demolib/vga.h"
#include "plasmascroll.h"

namespace plasmascroll {

using namespace demolib;

namespace {

// One 16-bit output: register index in the low byte, value in the high byte.
void SetRegister(uint16_t port, uint8_t index, uint8_t value) {
  PortOutWord(port, static_cast<uint16_t>(value << 8 | index));
}

}  // namespace

void SetBlockMode() {
  SetVideoMode(0x13);
  // Chain-4 off, odd/even off, extended memory.
  SetRegister(kSequencerIndex, kSeqMemoryMode, 0x06);
  SetRegister(kSequencerIndex, kSeqMapMask, 0x0F);        // writes reach all four planes
  SetRegister(kCrtcIndex, kCrtcUnderlineLocation, 0x00);  // doubleword addressing off
  SetRegister(kCrtcIndex, kCrtcModeControl, 0xE3);        // byte addressing
  // Keep bits 7..5, show every memory row on 8 scan lines.
  PortOut(kCrtcIndex, kCrtcMaxScanLine);
  const uint8_t scan = PortIn(kCrtcData);
  PortOut(kCrtcData, static_cast<uint8_t>((scan & 0xE0) + 7));
  // 65,535 bytes, one short of the window, each cleared in all four planes.
  for (uint32_t offset = 0; offset < 0xFFFF; ++offset) FrameBuffer[offset] = 0;
  SetRegister(kCrtcIndex, kCrtcOffset, 0x28);  // 80 bytes a row in byte addressing
}

}  // namespace plasmascroll
