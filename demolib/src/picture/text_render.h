// SPDX-License-Identifier: MIT
// Text mode drawn as pixels: 80x25 cells of 9x16 pixels with an 8x16 font.
#pragma once
#include <cstdint>
#include <vector>

#include "hardware/cp437.h"
#include "hardware/picture.h"

namespace demolib::detail {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kTextPixelWidth = kTextColumns * kCellWidth;  // 720
inline constexpr int kTextPixelHeight = kTextRows * kCellHeight;   // 400

// The 8x16 glyphs of codes 0..255 (row 0 at the top, bit 7 the leftmost
// pixel); the Unicode character each code shows is in cp437.h. Kept in
// demolib/font/text_font.cpp, derived from the bold VGA cut of Terminus
// Font, Copyright (c) 2010 Dimitar Toshkov Zhekov, under the SIL Open Font
// License 1.1 (demolib/font/NOTICE and OFL-1.1.txt).
inline constexpr int kGlyphWidth = 8, kGlyphHeight = 16;
extern const uint8_t kTextFont[256][kGlyphHeight];

// Calls dot(x, y) for each set pixel of code's glyph (x 0..7, y 0..15):
// the one walk over a glyph for whatever draws text outside the picture
// (the window's status, key help and study panel).
template <typename Dot>
void ForEachGlyphDot(uint8_t code, Dot dot) {
  for (int y = 0; y < kGlyphHeight; ++y) {
    const unsigned bits = kTextFont[code][y];
    if (bits == 0) continue;
    for (int x = 0; x < kGlyphWidth; ++x)
      if (bits & (0x80u >> x)) dot(x, y);
  }
}

// The hardware cursor's scan lines in a cell, as mode 3 programs the CRT
// controller's cursor start and end registers (0Dh, 0Eh).
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;

// The VGA's blink counters at retrace tick n: the cursor toggles every 8
// frames, characters with attribute bit 7 every 16.
inline constexpr bool CursorVisibleAt(int64_t tick) { return (tick >> 3 & 1) == 0; }
inline constexpr bool BlinkVisibleAt(int64_t tick) { return (tick >> 4 & 1) == 0; }

// Fills indexes (80 * cell_width x 400 bytes) with the text colour 0..15
// of every pixel. cursor_on draws the cursor; blink_on is the phase in
// which blinking characters show their foreground. cell_width is 9 (the
// VGA's 720-dot lines) or 8 (640 dots: the ninth column left out, as the
// VGA's 8-dot mode shows text). cell_rows, when given, marks the rows of
// cells (0..24) to draw; the rest is left as it was.
void RenderTextIndexed(const Picture& picture, bool cursor_on, bool blink_on, int cell_width,
                       uint8_t* indexes, const uint8_t* cell_rows = nullptr);

// The same as RGB, 3 bytes a pixel with 8-bit components.
void RenderText(const Picture& picture, bool cursor_on, std::vector<uint8_t>& rgb,
                bool blink_on = true);

// The 16 text colours as the VGA shows them, 8-bit components.
void TextColourRgb(int index, uint8_t& r, uint8_t& g, uint8_t& b);

}  // namespace demolib::detail
