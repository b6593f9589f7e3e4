// The picture's place in the window and the nearest-neighbour expansion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosts/window/window_scale.h"

namespace {

using namespace demolib::detail;

TEST(WindowLayout, ScreenAreaKeepsTheMonitorShapeWithWholeMultiples) {
  const struct {
    int w, h;
    bool square;
    Rect area;
  } cases[] = {
      {1280, 960, false, {0, 0, 1280, 960}},
      {640, 480, false, {0, 0, 640, 480}},
      {1920, 1080, false, {320, 60, 1280, 960}},  // 1440x1080 fits; 4 x 320 wide
      {1000, 1000, false, {20, 140, 960, 720}},
      {1600, 1200, false, {0, 0, 1600, 1200}},  // 5 x: whole in both directions
      {200, 150, false, {0, 0, 200, 150}},      // smaller than 1x: as it fits
      {201, 100, false, {34, 0, 133, 100}},
      {1280, 800, true, {0, 0, 1280, 800}},
      {1920, 1080, true, {160, 40, 1600, 1000}},
      {0, 0, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Rect r = ScreenArea(c.w, c.h, c.square);
    EXPECT_EQ(r, c.area) << c.w << "x" << c.h << (c.square ? " square" : "") << " gave " << r.x
                         << "," << r.y << " " << r.w << "x" << r.h;
  }
}

TEST(WindowLayout, PicturesFillTheAreaOrKeepTheirShapeWithSquarePixels) {
  const Rect area{0, 0, 1280, 960};
  EXPECT_EQ(PictureRect(area, 320, 200, false), area);
  EXPECT_EQ(PictureRect(area, 720, 400, false), area) << "text fills the same screen";
  const Rect wide{0, 0, 1280, 800};
  EXPECT_EQ(PictureRect(wide, 320, 200, true), wide);
  EXPECT_EQ(PictureRect(wide, 720, 400, true), (Rect{0, 44, 1280, 711}));
}

TEST(WindowLayout, TextCellsOfNineDotsWhereEveryDotGetsAPixel) {
  for (int w : {720, 960, 1280, 1440, 1920, 2880}) EXPECT_EQ(TextCellWidth(w), 9) << w;
  for (int w : {0, 320, 640, 719}) EXPECT_EQ(TextCellWidth(w), 8) << w;
}

TEST(WindowLayout, DefaultScaleIsTheLargestThatFits) {
  EXPECT_EQ(DefaultScale(1920, 1080 - 48, false), 4);
  EXPECT_EQ(DefaultScale(2560, 1440 - 48, false), 5);
  EXPECT_EQ(DefaultScale(1024, 720, false), 3);
  EXPECT_EQ(DefaultScale(300, 200, false), 1);
  EXPECT_EQ(DefaultScale(1920, 1080 - 48, true), 5);
}

// Every window pixel shows the source pixel under its centre.
TEST(WindowExpander, NearestNeighbourAtWholeAndBrokenFactors) {
  const struct {
    int sw, sh;
    Rect rect;
  } cases[] = {
      {320, 200, {0, 0, 1280, 960}},  // 4 x 4.8
      {720, 400, {0, 0, 1280, 960}},  // text in a 4:3 window
      {320, 200, {7, 3, 320, 200}},   // 1:1, offset
      {720, 400, {0, 0, 320, 240}},   // shrinking
      {3, 2, {1, 1, 7, 5}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> source(static_cast<size_t>(c.sw) * c.sh);
    std::vector<uint32_t> lut(256);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 251);
    for (int i = 0; i < 256; ++i)
      lut[static_cast<size_t>(i)] = 0x01000000u * static_cast<uint32_t>(i) + 0x12345u;
    const int pitch = c.rect.x + c.rect.w + 3;
    std::vector<uint32_t> dest(static_cast<size_t>(pitch) * (c.rect.y + c.rect.h + 2), 0xDEADBEEF);
    Expander e;
    e.Draw(source.data(), c.sw, c.sh, lut.data(), dest.data(), pitch, c.rect);
    long wrong = 0, outside = 0;
    for (int y = 0; y < c.rect.y + c.rect.h + 2; ++y)
      for (int x = 0; x < pitch; ++x) {
        const uint32_t got = dest[static_cast<size_t>(y) * pitch + x];
        const bool inside =
            x >= c.rect.x && x < c.rect.x + c.rect.w && y >= c.rect.y && y < c.rect.y + c.rect.h;
        if (!inside) {
          outside += got != 0xDEADBEEF;
          continue;
        }
        const int sx = static_cast<int>(std::floor((x - c.rect.x + 0.5) * c.sw / c.rect.w));
        const int sy = static_cast<int>(std::floor((y - c.rect.y + 0.5) * c.sh / c.rect.h));
        wrong += got != lut[source[static_cast<size_t>(sy) * c.sw + sx]];
      }
    EXPECT_EQ(wrong, 0) << c.sw << "x" << c.sh << " into " << c.rect.w << "x" << c.rect.h;
    EXPECT_EQ(outside, 0) << "wrote outside the rectangle";
  }
}

TEST(WindowExpander, MarkedRowsOnlyAndTheirBands) {
  std::vector<uint8_t> source(320 * 200, 1);
  const uint32_t lut[2] = {0, 0xFFFFFFFF};
  std::vector<uint32_t> dest(1280 * 960, 0);
  const Rect rect{0, 0, 1280, 960};
  std::vector<uint8_t> rows(200, 0);
  rows[0] = rows[1] = rows[199] = 1;
  Expander e;
  e.Draw(source.data(), 320, 200, lut, dest.data(), 1280, rect, rows.data());
  // 960 / 200 = 4.8: rows 0 and 1 cover lines 0..9, row 199 lines 955..959.
  for (int y = 0; y < 960; ++y) {
    const bool drawn = y < 10 || y >= 955;
    EXPECT_EQ(dest[static_cast<size_t>(y) * 1280 + 640], drawn ? 0xFFFFFFFFu : 0u) << "line " << y;
  }
  std::vector<Rect> bands;
  e.Bands(rows.data(), bands);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0], (Rect{0, 0, 1280, 10}));
  EXPECT_EQ(bands[1], (Rect{0, 955, 1280, 5}));
}

}  // namespace
