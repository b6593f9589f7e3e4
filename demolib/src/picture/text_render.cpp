// SPDX-License-Identifier: MIT
// Text mode drawn as pixels, as the VGA's attribute controller forms them
// in mode 3: 9-dot cells, line-graphics codes C0h..DFh carry their eighth
// column into the ninth, attribute bit 7 blinks (background colours 0..7).
#include "picture/text_render.h"

#include <cstring>

#include "hardware/hardware.h"
#include "picture/palette.h"

namespace demolib::detail {

void TextColourRgb(int index, uint8_t& r, uint8_t& g, uint8_t& b) {
  const Rgb8 c = ToRgb8(DefaultPalette()[index & 15]);
  r = c.r;
  g = c.g;
  b = c.b;
}

void RenderTextIndexed(const Picture& picture, bool cursor_on, bool blink_on, int cell_width,
                       uint8_t* indexes, const uint8_t* cell_rows) {
  const bool nine = cell_width == 9;
  const int stride = kTextColumns * (nine ? 9 : 8);
  for (int cy = 0; cy < kTextRows; ++cy) {
    if (cell_rows && !cell_rows[cy]) continue;
    for (int cx = 0; cx < kTextColumns; ++cx) {
      const uint16_t cell = picture.cells[cy * kTextColumns + cx];
      const uint8_t ch = static_cast<uint8_t>(cell & 0xFF);
      const uint8_t attr = static_cast<uint8_t>(cell >> 8);
      const uint8_t bg = (attr >> 4) & 7;
      const bool hidden = (attr & 0x80) != 0 && !blink_on;
      const uint8_t fg = hidden ? bg : attr & 15;
      const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
      const bool cursor_cell = cursor_on && cx == picture.cursor_x && cy == picture.cursor_y;
      uint8_t* cell_origin = indexes + (cy * kCellHeight) * stride + cx * (nine ? 9 : 8);
      for (int y = 0; y < kCellHeight; ++y) {
        uint8_t* p = cell_origin + y * stride;
        if (cursor_cell && y >= kCursorFirstLine && y <= kCursorLastLine) {
          // The cursor is drawn in the cell's foreground colour, also when
          // the character itself blinks off.
          std::memset(p, attr & 15, nine ? 9 : 8);
          continue;
        }
        const unsigned bits = kTextFont[ch][y];
        for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80u >> x)) ? fg : bg;
        if (nine) p[8] = line_graphics && (bits & 1) ? fg : bg;
      }
    }
  }
}

void RenderText(const Picture& picture, bool cursor_on, std::vector<uint8_t>& rgb, bool blink_on) {
  std::vector<uint8_t> indexes(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight);
  RenderTextIndexed(picture, cursor_on, blink_on, kCellWidth, indexes.data());
  uint8_t colours[16][3];
  for (int i = 0; i < 16; ++i) TextColourRgb(i, colours[i][0], colours[i][1], colours[i][2]);
  rgb.resize(indexes.size() * 3);
  for (size_t i = 0; i < indexes.size(); ++i) std::memcpy(&rgb[i * 3], colours[indexes[i]], 3);
}

}  // namespace demolib::detail
