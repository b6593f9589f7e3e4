// The 80x50 block mode: mode 13h with chain-4 off, byte addressing and each
// memory row shown on 8 scan lines, so that one byte is one 4x4 block.
#include "demolib/vga.h"
#include "plasmascroll.h"

namespace plasmascroll {

using namespace demolib;

namespace {

constexpr uint16_t SequencerIndex = 0x3C4;
constexpr uint16_t CrtcIndex = 0x3D4;
constexpr uint16_t CrtcData = 0x3D5;

// One 16-bit output: register index in the low byte, value in the high byte.
void SetRegister(uint16_t port, uint8_t index, uint8_t value) {
  PortOutWord(port, static_cast<uint16_t>(value << 8 | index));
}

}  // namespace

void SetBlockMode() {
  SetVideoMode(0x13);
  SetRegister(SequencerIndex, 0x04, 0x06);  // Memory Mode: chain-4 and odd/even off
  SetRegister(SequencerIndex, 0x02, 0x0F);  // Map Mask: writes reach all four planes
  SetRegister(CrtcIndex, 0x14, 0x00);       // Underline Location: doubleword addressing off
  SetRegister(CrtcIndex, 0x17, 0xE3);       // Mode Control: byte addressing
  // Maximum Scan Line: keep bits 7..5, show every memory row on 8 scan lines.
  PortOut(CrtcIndex, 0x09);
  const uint8_t scan = PortIn(CrtcData);
  PortOut(CrtcData, static_cast<uint8_t>((scan & 0xE0) + 7));
  // 65,535 bytes, one short of the window, each cleared in all four planes.
  for (uint32_t offset = 0; offset < 0xFFFF; ++offset) FrameBuffer[offset] = 0;
  SetRegister(CrtcIndex, 0x13, 0x28);  // Offset: 80 bytes a row in byte addressing
}

}  // namespace plasmascroll
