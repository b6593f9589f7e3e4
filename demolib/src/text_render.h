// Text mode drawn as pixels: 80x25 cells of 9x16 pixels with an 8x16 font.
#pragma once
#include <cstdint>
#include <vector>

#include "machine.h"

namespace demolib::detail {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kTextPixelWidth = kTextColumns * kCellWidth;    // 720
inline constexpr int kTextPixelHeight = kTextRows * kCellHeight;     // 400

// Fills rgb (kTextPixelWidth x kTextPixelHeight x 3 bytes, 8-bit components)
// with the text screen; cursor_on draws the underline cursor.
void RenderText(const Picture& picture, bool cursor_on, std::vector<uint8_t>& rgb);

// The 16 text colours as the VGA shows them, 8-bit components.
void TextColourRgb(int index, uint8_t& r, uint8_t& g, uint8_t& b);

}  // namespace demolib::detail
