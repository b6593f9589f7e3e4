// Text mode drawn as pixels. Placeholder until the 8x16 font lands: each
// cell is filled with its background, printable characters as a bar.
#include "text_render.h"

namespace demolib::detail {

void TextColourRgb(int index, uint8_t& r, uint8_t& g, uint8_t& b) {
  const Rgb6 c = DefaultPalette()[index & 15];
  r = static_cast<uint8_t>(c.r << 2 | c.r >> 4);
  g = static_cast<uint8_t>(c.g << 2 | c.g >> 4);
  b = static_cast<uint8_t>(c.b << 2 | c.b >> 4);
}

void RenderText(const Picture& picture, bool, std::vector<uint8_t>& rgb) {
  rgb.assign(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight * 3, 0);
  for (int cy = 0; cy < kTextRows; ++cy)
    for (int cx = 0; cx < kTextColumns; ++cx) {
      const uint16_t cell = picture.cells[cy * kTextColumns + cx];
      const uint8_t ch = cell & 0xFF, attr = cell >> 8;
      for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x) {
          const bool fg = ch > ' ' && x >= 2 && x < 7 && y >= 4 && y < 12;
          uint8_t* p = &rgb[((cy * kCellHeight + y) * kTextPixelWidth + cx * kCellWidth + x) * 3];
          TextColourRgb(fg ? attr & 15 : (attr >> 4) & 7, p[0], p[1], p[2]);
        }
    }
}

}  // namespace demolib::detail
