// SPDX-License-Identifier: MIT
// The VGA's I/O ports, the register indexes behind them and the bits the
// display reads, named once for the programs and the emulation alike.
#pragma once
#include <cstdint>

namespace demolib {

// Sequencer, 3C4h index / 3C5h data. A 16-bit output to 3C4h writes both:
// the index in the low byte, the value in the high byte.
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kSequencerData = 0x3C5;
//   02h Map Mask: bits 3..0 let CPU writes reach planes 3..0.
inline constexpr uint8_t kSeqMapMask = 0x02;
//   04h Memory Mode: bit 3 chain-4 (the CPU offset's low two bits pick the
//   plane: mode 13h), bit 2 odd/even addressing off, bit 1 extended memory.
inline constexpr uint8_t kSeqMemoryMode = 0x04;
inline constexpr uint8_t kMemoryModeChain4 = 0x08;

// Graphics controller, 3CEh index / 3CFh data (kept, not shown: the CPU
// window's reads and writes are modelled by chain-4 and the map mask).
inline constexpr uint16_t kGraphicsIndex = 0x3CE;
inline constexpr uint16_t kGraphicsData = 0x3CF;

// DAC. Writing 3C8h selects the colour that the next three writes of 3C9h
// set (red, green, blue, 6 bits each); after blue the index moves on by one,
// 255 wrapping to 0. Writing 3C7h selects the colour that reads of 3C9h
// return, in the same order. Reading 3C8h returns the write index.
inline constexpr uint16_t kDacReadIndex = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;

// CRT controller, 3D4h index / 3D5h data; a 16-bit output to 3D4h writes
// both, as for the sequencer.
inline constexpr uint16_t kCrtcIndex = 0x3D4;
inline constexpr uint16_t kCrtcData = 0x3D5;
//   09h Maximum Scan Line: bits 4..0 the scan lines of a memory row less
//   one; bit 7 shows each scan line twice (200 lines on a 400-line raster).
inline constexpr uint8_t kCrtcMaxScanLine = 0x09;
inline constexpr uint8_t kMaxScanLineMask = 0x1F;
inline constexpr uint8_t kMaxScanLineDouble = 0x80;
//   0Ch/0Dh Start Address High/Low: the counter value of the first row.
inline constexpr uint8_t kCrtcStartAddressHigh = 0x0C;
inline constexpr uint8_t kCrtcStartAddressLow = 0x0D;
//   13h Offset: a row advances the counter by twice this value.
inline constexpr uint8_t kCrtcOffset = 0x13;
//   14h Underline Location: bit 6 doubleword addressing (counter times 4).
inline constexpr uint8_t kCrtcUnderlineLocation = 0x14;
inline constexpr uint8_t kUnderlineDoubleword = 0x40;
//   17h Mode Control: bit 6 byte addressing (else word: counter times 2).
inline constexpr uint8_t kCrtcModeControl = 0x17;
inline constexpr uint8_t kModeControlByteMode = 0x40;

// Input status 1, 3DAh (read): bit 3 vertical retrace, bit 0 display
// disabled (set during the retrace too).
inline constexpr uint16_t kInputStatus1 = 0x3DA;
inline constexpr uint8_t kStatusRetrace = 0x08;
inline constexpr uint8_t kStatusDisplayDisabled = 0x01;

}  // namespace demolib
