// SPDX-License-Identifier: MIT
// plasmascroll: a six-term plasma in an 80x50 block mode, a red-blue palette
// turned every frame and faded on a 1000-frame cycle, and a one-line scroller
// in the machine's 8x8 font across the bottom eight block rows.
#pragma once
#include <array>
#include <cstdint>

namespace plasmascroll {

// The block screen: video memory offsets 0..3999, block (r, c) at r * 80 + c.
inline constexpr int BlockColumns = 80;
inline constexpr int BlockRows = 50;
inline constexpr int BlockCount = BlockColumns * BlockRows;

// The scroller's band: block rows 42..49.
inline constexpr int BandTopRow = 42;
inline constexpr int BandOffset = BandTopRow * BlockColumns;  // 3360

// The colour of the scroller's text, outside the palette cycle.
inline constexpr uint8_t TextColour = 255;

inline constexpr uint16_t ShadowBytes = 64000;

// The scroller: 245 character positions, rendered to 1952 bitmap columns.
inline constexpr int ScrollPositions = 245;
inline constexpr int BitmapColumns = 1952;
inline constexpr uint16_t ScrollWrapAt = BitmapColumns - BlockColumns;  // 1872
inline constexpr uint16_t ScrollRestart = 8;

struct PalEntry {
  uint8_t R, G, B;
  bool operator==(const PalEntry&) const = default;
};

// The text as the program keeps it: a length byte (232, unused), then
// positions 1..245: 10 spaces, the message at 11..216, "<WRAP>", 10 spaces,
// 13 codes 0.
extern const std::array<uint8_t, ScrollPositions + 1> ScrollText;
// Entry k is 2 to the power k.
extern const std::array<uint8_t, 8> BitMask;

// The program-wide state, zero at start.
struct State {
  // Plasma.
  std::array<uint8_t, 256> PlasmaTab;
  int16_t PhaseA, PhaseB, PhaseC, PhaseD;
  uint16_t RunA, RunB, RunC, RunD;
  int32_t FrameCount;
  bool QuitFlag;
  uint8_t* ShadowBuffer;  // ShadowBytes from the heap; 0..3999 used
  // Palette.
  std::array<PalEntry, 256> PalWork;  // 0..254 cycle; 255 stays black
  PalEntry PalTemp;
  int16_t FadeLevel;
  // Scroller: columns 1..1952 (column 0 is unused) by glyph rows 0..7.
  std::array<std::array<uint8_t, 8>, BitmapColumns + 1> ScrollBitmap;
  uint16_t ScrollPos;
};
extern State G;

// The program.
void Main();
void StartUp();
void FrameLoop();
void Ending();

// The plasma.
void BuildPlasmaTab();
void DrawPlasma();

// The block graphics mode.
void SetBlockMode();

// The palette cycle and fades.
void BuildPalette();
void RotatePalette();
void UpdateFade();
void UploadPalette();

// The font scroller.
void BuildScrollBitmap();
void ScrollStep();
void DrawScrollBand();

}  // namespace plasmascroll
