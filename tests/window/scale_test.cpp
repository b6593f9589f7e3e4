// SPDX-License-Identifier: MIT
// The picture's place in the window, sharp and integer scaling, and what
// changed between two pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosts/window/window_damage.h"
#include "hosts/window/window_scale.h"

namespace {

using namespace demolib::detail;

// Gives a rectangle as position and size for the failure messages, so {240, 0, 1440, 1080} reads
// "240,0 1440x1080".
std::string Show(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

// The expected areas are 4:3, or 8:5 when square is set, limited by whichever side runs out first.
// At 1001x700 the height decides: 700 * 4 / 3 is cut to 933, and half of the 68 spare columns
// gives x = 34. An empty window has to give an empty area.
TEST(WindowLayout, ScreenAreaIsTheLargestOfTheMonitorShapeCentred) {
  const struct {
    int w, h;
    bool square;
    Rect area;
  } cases[] = {
      {1280, 960, false, {0, 0, 1280, 960}},
      {1920, 1080, false, {240, 0, 1440, 1080}},  // fullscreen at 1080p
      {1000, 1000, false, {0, 125, 1000, 750}},
      {1001, 700, false, {34, 0, 933, 700}},
      {200, 150, false, {0, 0, 200, 150}},
      {1280, 800, true, {0, 0, 1280, 800}},
      {1920, 1080, true, {96, 0, 1728, 1080}},
      {0, 0, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Rect r = ScreenArea(c.w, c.h, c.square);
    EXPECT_EQ(r, c.area) << c.w << "x" << c.h << (c.square ? " square" : "") << " gave " << Show(r);
  }
}

// Sharp fills the area unless square is set, when the source keeps its own proportions: 720x400 at
// width 1280 is 711 high, and half of the 89 spare lines is cut to 44. Integer picks a factor for
// each axis on its own: in 1440x1080, 320x200 grows 4 times across and 5 times down, to 1280x1000.
// Where not even one multiple fits, as with 720 columns in 600, that axis takes the area's size.
TEST(WindowLayout, SharpFillsTheAreaIntegerTakesWholeMultiplesInsideIt) {
  const struct {
    // In window coordinates, like the wanted result, so the area's own offset has to be carried
    // over: 240 + (1440 - 1280) / 2 = 320.
    Rect area;
    int sw, sh;
    bool square;
    Scaling scaling;
    Rect want;
  } cases[] = {
      {{0, 0, 1280, 960}, 320, 200, false, Scaling::Sharp, {0, 0, 1280, 960}},
      {{0, 0, 1280, 960}, 720, 400, false, Scaling::Sharp, {0, 0, 1280, 960}},
      {{240, 0, 1440, 1080}, 320, 200, false, Scaling::Sharp, {240, 0, 1440, 1080}},
      {{0, 0, 1280, 800}, 720, 400, true, Scaling::Sharp, {0, 44, 1280, 711}},
      {{0, 0, 1280, 960}, 320, 200, false, Scaling::Integer, {0, 80, 1280, 800}},
      {{240, 0, 1440, 1080}, 320, 200, false, Scaling::Integer, {320, 40, 1280, 1000}},
      {{0, 0, 1280, 960}, 720, 400, false, Scaling::Integer, {280, 80, 720, 800}},
      {{0, 0, 640, 400}, 320, 200, true, Scaling::Integer, {0, 0, 640, 400}},
      {{0, 0, 600, 450}, 720, 400, false, Scaling::Integer, {0, 25, 600, 400}},  // narrower
  };
  for (const auto& c : cases) {
    const Rect r = PictureRect(c.area, c.sw, c.sh, c.square, c.scaling);
    EXPECT_EQ(r, c.want) << c.sw << "x" << c.sh << " in " << Show(c.area) << " gave " << Show(r);
  }
}

// The results fit a unit of 320x240, or 320x200 when the last argument is true. With 1032 lines, 4
// * 240 = 960 fits and 5 * 240 = 1200 does not, while 5 * 200 = 1000 does. An exact fit counts (3
// * 240 = 720), and a space too small for one unit still gives 1.
TEST(WindowLayout, DefaultScaleIsTheLargestThatFits) {
  EXPECT_EQ(DefaultScale(1920, 1080 - 48, false), 4);
  EXPECT_EQ(DefaultScale(2560, 1440 - 48, false), 5);
  EXPECT_EQ(DefaultScale(1024, 720, false), 3);
  EXPECT_EQ(DefaultScale(300, 200, false), 1);
  EXPECT_EQ(DefaultScale(1920, 1080 - 48, true), 5);
}

// How many output pixels' worth each source pixel gets along an axis.
std::vector<double> Coverage(const std::vector<Tap>& taps, int source) {
  std::vector<double> cover(static_cast<size_t>(source));
  for (const Tap& t : taps) {
    // Each tap stands for one output pixel, split between its source pixel and the next in 256ths.
    // A weight of 64 adds 0.75 here and 0.25 to the neighbour, so the whole sum equals the number
    // of taps.
    cover[static_cast<size_t>(t.source)] += 1 - t.weight / 256.0;
    // Skipping weight 0 also keeps the index in range, as a tap on the last source pixel has no
    // neighbour.
    if (t.weight) cover[static_cast<size_t>(t.source) + 1] += t.weight / 256.0;
  }
  return cover;
}

TEST(SharpScaling, EverySourcePixelGetsTheSameSizeOnlySeamsBlend) {
  // Graphics and text lines and columns at the window sizes that matter,
  // enlarging and shrinking.
  const int cases[][2] = {{200, 960},  {320, 1440}, {720, 1280}, {400, 960},  {720, 640},
                          {320, 1000}, {200, 750},  {200, 1080}, {400, 1080}, {320, 333}};
  for (const auto& [source, span] : cases) {
    const std::vector<Tap> taps = AxisTaps(source, span, Scaling::Sharp);
    ASSERT_EQ(taps.size(), static_cast<size_t>(span));
    int previous = 0, blended = 0;
    for (const Tap& t : taps) {
      // Sources may repeat or skip ahead but never step back, or the picture would fold over
      // itself.
      ASSERT_GE(t.source, previous) << source << "->" << span << ": not in order";
      ASSERT_GE(t.weight, 0);
      // A weight of 256 would be the next pixel alone, which is written as source + 1 with weight
      // 0.
      ASSERT_LT(t.weight, 256);
      // Any weight but 0 reads source + 1 too, so that pixel must exist.
      if (t.weight) {
        ASSERT_LT(t.source + 1, source) << "mixes past the edge";
      }
      blended += t.weight != 0;
      previous = t.source;
    }
    // The even share of each source pixel: 1000 output pixels over 320 give 3.125, where whole
    // pixels could only give 3 or 4.
    const double mean = static_cast<double>(span) / source;
    const std::vector<double> cover = Coverage(taps, source);
    for (int s = 0; s < source; ++s)
      EXPECT_NEAR(cover[static_cast<size_t>(s)], mean, 0.2)
          << source << "->" << span << " pixel " << s;
    // Enlarging, one blended pixel at most per seam between two pixels.
    if (span >= source) {
      EXPECT_LE(blended, source - 1) << source << "->" << span;
    }
    // Nearest neighbour, for comparison, is uneven by most of a pixel.
    const std::vector<double> nearest = Coverage(AxisTaps(source, span, Scaling::Integer), source);
    // At whole factors nearest neighbour is even as well, so there would be no difference to find.
    if (span % source != 0) {
      EXPECT_GT(*std::max_element(nearest.begin(), nearest.end()) -
                    *std::min_element(nearest.begin(), nearest.end()),
                0.5);
    }
  }
}

// Only the first pair names its type. The list's element type is deduced from it, and the braces
// after it convert to the same.
TEST(SharpScaling, AtWholeFactorsItIsNearestNeighbour) {
  for (const auto& [source, span] : {std::pair{320, 1280}, {200, 1000}, {720, 1440}, {200, 200}})
    for (Scaling scaling : {Scaling::Sharp, Scaling::Integer}) {
      // Both scalings must give identical taps here: no weights, and each source pixel repeated
      // span / source times.
      const std::vector<Tap> taps = AxisTaps(source, span, scaling);
      for (int i = 0; i < span; ++i)
        ASSERT_EQ(taps[static_cast<size_t>(i)], (Tap{i * source / span, 0}))
            << source << "->" << span << " at " << i;
    }
  // Integer scaling is the source pixel under the centre also when shrinking.
  const std::vector<Tap> shrunk = AxisTaps(720, 640, Scaling::Integer);
  // The half is what makes it the centre: output 3 gives 3.9375, so source 3, and output 4 gives
  // 5.0625, so source 5. Source 4 is skipped, where plain i * 720 / 640 would have picked it for
  // output 4.
  for (int i = 0; i < 640; ++i)
    ASSERT_EQ(shrunk[static_cast<size_t>(i)].source,
              static_cast<int>(std::floor((i + 0.5) * 720 / 640)));
}

// The window pixels of a picture drawn through the taps, one at a time.
uint32_t Model(const std::vector<uint8_t>& source, int sw, const uint32_t* lut,
               const std::vector<Tap>& cols, const std::vector<Tap>& rows, int x, int y) {
  // The palette is applied before any mixing, because a blend of two indexes would be an unrelated
  // colour.
  auto at = [&](int sx, int sy) { return lut[source[static_cast<size_t>(sy) * sw + sx]]; };
  const Tap c = cols[static_cast<size_t>(x)], r = rows[static_cast<size_t>(y)];
  // Mixes along the row first and between rows after. The test compares exactly, so a different
  // order of rounding could count as wrong pixels. Without the weight check, the last column would
  // read the start of the next row.
  auto line = [&](int sy) {
    return c.weight ? MixPixels(at(c.source, sy), at(c.source + 1, sy), c.weight)
                    : at(c.source, sy);
  };
  return r.weight ? MixPixels(line(r.source), line(r.source + 1), r.weight) : line(r.source);
}

// Compares each pixel with Model, which works from the same taps without any of the drawing code's
// shortcuts. Prepare fixes the mapping for a source size and rectangle, and Draw then fills only
// what lies in both the rectangle and the region.
TEST(Scaler, DrawsWhatTheTapsSayInsideTheRegionOnly) {
  const struct {
    int sw, sh;
    // Both are in destination pixels: rect is where the whole picture goes, region the part to be
    // drawn now.
    Rect rect, region;
    Scaling scaling;
  } cases[] = {
      {320, 200, {0, 0, 1280, 960}, {0, 0, 1280, 960}, Scaling::Sharp},
      {320, 200, {240, 0, 1440, 1080}, {240, 0, 1440, 1080}, Scaling::Sharp},
      {720, 400, {3, 5, 1001, 751}, {3, 5, 1001, 751}, Scaling::Sharp},
      {720, 400, {0, 0, 640, 480}, {0, 0, 640, 480}, Scaling::Sharp},
      {320, 200, {0, 0, 1280, 960}, {333, 100, 97, 211}, Scaling::Sharp},  // a part
      {320, 200, {7, 3, 960, 600}, {0, 0, 2000, 2000}, Scaling::Integer},  // clipped to rect
      {3, 2, {1, 1, 7, 5}, {1, 1, 7, 5}, Scaling::Sharp},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> source(static_cast<size_t>(c.sw) * c.sh);
    // i * 7 alone repeats every 256 pixels; i / 251 shifts the pattern, so that index 0 at pixel 0
    // becomes 1 at pixel 256. A read from the wrong row or column is then likely to show.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::vector<uint32_t> lut(256);
    // The top byte is the index itself, as 6 * 0x123456 stays below 0x01000000, so no two indexes
    // share a colour.
    for (int i = 0; i < 256; ++i)
      lut[static_cast<size_t>(i)] = 0x01000000u * static_cast<uint32_t>(i) + 0x123456u * (i % 7);
    // Three spare columns and two spare lines past the rectangle catch writes that run over its
    // right or lower edge.
    const int pitch = c.rect.x + c.rect.w + 3, lines = c.rect.y + c.rect.h + 2;
    std::vector<uint32_t> dest(static_cast<size_t>(pitch) * lines, 0xDEADBEEF);
    Scaler scaler;
    scaler.Prepare(c.sw, c.sh, c.rect, c.scaling);
    scaler.Draw(source.data(), lut.data(), dest.data(), pitch, c.region);
    // Taps count from the rectangle's corner, not the window's, which is why Model is given x and
    // y less the rectangle's origin.
    const auto cols = AxisTaps(c.sw, c.rect.w, c.scaling),
               rows = AxisTaps(c.sh, c.rect.h, c.scaling);
    // Counted rather than asserted per pixel, so a broken case gives one message and not a
    // million.
    long wrong = 0, outside = 0;
    for (int y = 0; y < lines; ++y)
      for (int x = 0; x < pitch; ++x) {
        const uint32_t got = dest[static_cast<size_t>(y) * pitch + x];
        auto in = [](const Rect& r, int px, int py) {
          return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
        };
        // The region of 2000x2000 is larger than the destination itself, so Draw has to clip it to
        // the rectangle.
        if (!in(c.rect, x, y) || !in(c.region, x, y)) {
          outside += got != 0xDEADBEEF;
          continue;
        }
        wrong += got != Model(source, c.sw, lut.data(), cols, rows, x - c.rect.x, y - c.rect.y);
      }
    EXPECT_EQ(wrong, 0) << c.sw << "x" << c.sh << " into " << Show(c.rect);
    EXPECT_EQ(outside, 0) << c.sw << "x" << c.sh << ": wrote outside " << Show(c.region);
  }
}

TEST(Scaler, RedrawingTheReachOfAChangeGivesTheWholePicture) {
  const int sw = 320, sh = 200;
  for (const Rect& rect :
       {Rect{0, 0, 1280, 960}, Rect{240, 0, 1440, 1080}, Rect{1, 2, 1001, 750}}) {
    std::vector<uint8_t> before(sw * sh), after;
    // Values 0 to 12 only, so the 200 written below differs from every pixel it replaces.
    for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i % 13);
    after = before;
    const Rect changed{100, 50, 17, 9};
    for (int y = changed.y; y < changed.y + changed.h; ++y)
      for (int x = changed.x; x < changed.x + changed.w; ++x)
        after[static_cast<size_t>(y * sw + x)] = 200;
    std::vector<uint32_t> lut(256);
    for (int i = 0; i < 256; ++i)
      lut[static_cast<size_t>(i)] = 0x00FF00FFu ^ (static_cast<uint32_t>(i) * 0x10305u);
    const int pitch = rect.x + rect.w, lines = rect.y + rect.h;
    // The second buffer copies the first while both are zero, so what lies outside the rectangle
    // is equal in both.
    std::vector<uint32_t> partial(static_cast<size_t>(pitch) * lines), whole = partial;
    Scaler scaler;
    scaler.Prepare(sw, sh, rect, Scaling::Sharp);
    scaler.Draw(before.data(), lut.data(), partial.data(), pitch, rect);
    // Turns a change in source pixels into the window rectangle to redraw. It must take in output
    // pixels that blend a changed pixel with an unchanged neighbour, or a stale edge stays in the
    // partial picture.
    const Rect reach = scaler.Reach(changed);
    scaler.Draw(after.data(), lut.data(), partial.data(), pitch, reach);
    scaler.Draw(after.data(), lut.data(), whole.data(), pitch, rect);
    EXPECT_TRUE(partial == whole) << Show(rect) << ", reach " << Show(reach);
    // Keeps Reach from passing by returning everything: at 1280 wide the 17 columns cover 68
    // pixels, and the reach may be at most 70.
    EXPECT_LT(reach.w, 17 * rect.w / sw + 3);
  }
}

TEST(Damage, RectanglesCoverTheMarkedTilesAndNoOthers) {
  Damage d;
  // 320x200 in tiles of 8x8 makes 40 columns and 25 rows, the 40 and 25 used below.
  d.Reset(320, 200, 8, 8);
  EXPECT_FALSE(d.Any());
  const std::vector<std::pair<int, int>> marks = {{0, 0},   {1, 0},  {0, 1},  {1, 1},
                                                  {39, 24}, {10, 5}, {12, 5}, {10, 6}};
  for (auto [x, y] : marks) d.Mark(x, y);
  std::vector<Rect> rects;
  // The second argument is the most rectangles wanted. The vector is refilled on each call, as the
  // falling sizes below show.
  d.Rects(rects, 32);
  std::vector<int> cover(40 * 25);
  for (const Rect& r : rects)
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) ++cover[static_cast<size_t>(y / 8 * 40 + x / 8)];
  for (int ty = 0; ty < 25; ++ty)
    for (int tx = 0; tx < 40; ++tx) {
      const size_t i = static_cast<size_t>(ty * 40 + tx);
      const int want = d.Marked(tx, ty) ? 64 : 0;  // every pixel of a marked tile, once
      EXPECT_EQ(cover[i], want) << "tile " << tx << "," << ty;
    }
  // Neighbouring tiles join, but 10,5 and 12,5 stay apart because the unmarked 11,5 lies between
  // them.
  EXPECT_EQ(rects.size(), 4u) << "the 2x2 block, 39,24, 10,5..6, 12,5";
  // Too many become bands of rows, then one rectangle round all.
  d.Rects(rects, 3);
  EXPECT_EQ(rects.size(), 3u);
  // The marks form three bands, tile rows 0-1, 5-6 and 24. That is over a limit of 2, and the box
  // round tiles 0,0 and 39,24 is the full picture.
  d.Rects(rects, 2);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (Rect{0, 0, 320, 200}));
}

TEST(Damage, IndexedPicturesDifferWhereTheColourDoes) {
  std::vector<uint8_t> before(320 * 200, 1), now = before;
  std::vector<uint32_t> lut(256, 0), other(256, 0);
  lut[1] = 0x111111;
  lut[2] = 0x111111;  // another index of the same colour
  lut[3] = 0x333333;
  other = lut;
  now[5 * 320 + 17] = 2;    // tile 2,0: the same colour
  now[100 * 320 + 50] = 3;  // tile 6,12
  Damage d;
  d.Reset(320, 200, 8, 8);
  // The flag says that both palettes are equal, so indexes can be compared without looking up
  // colours. The price is that a change from 1 to 2 is marked though it looks the same.
  DiffIndexed(now.data(), lut.data(), before.data(), lut.data(), true, 320, 200, d);
  EXPECT_TRUE(d.Marked(2, 0)) << "same colours: the indexes decide";
  EXPECT_TRUE(d.Marked(6, 12));
  d.Reset(320, 200, 8, 8);
  DiffIndexed(now.data(), lut.data(), before.data(), other.data(), false, 320, 200, d);
  EXPECT_FALSE(d.Marked(2, 0)) << "another index of the same colour looks the same";
  EXPECT_TRUE(d.Marked(6, 12));
  // One tile of 40 * 25 = 1000 is marked.
  EXPECT_NEAR(d.Share(), 1.0 / 1000, 1e-9);
  other[1] = 0x222222;  // a palette change shows everywhere index 1 is
  d.Reset(320, 200, 8, 8);
  DiffIndexed(now.data(), lut.data(), before.data(), other.data(), false, 320, 200, d);
  // Even the two tiles with an altered pixel hold 63 others of index 1, so every tile is marked.
  EXPECT_EQ(d.Share(), 1.0);
}

TEST(Damage, TextCellsChangeWithTheirCellTheBlinkAndTheCursor) {
  Picture before, now;
  before.text = now.text = true;
  before.cells.fill(0x0720);
  before.cells[5] = 0x8741;  // a blinking A at 5,0
  before.cursor_x = 10;
  before.cursor_y = 3;
  now = before;
  // Column 7, row 2: with cells of 9x16 the damage starts at 7 * 9 = 63 and 2 * 16 = 32.
  now.cells[2 * 80 + 7] = 0x0742;
  Damage d;
  d.Reset(720, 400, 9, 16);
  DiffText(now, true, true, before, true, true, d);
  std::vector<Rect> rects;
  d.Rects(rects, 32);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (Rect{63, 32, 9, 16}));
  d.Reset(720, 400, 9, 16);
  // The same picture on both sides, with only the blink phase different, so a cell counts only if
  // its attribute has bit 7 set, as 0x87 has.
  DiffText(now, true, false, now, true, true, d);
  EXPECT_TRUE(d.Marked(5, 0)) << "blink phase";
  EXPECT_FALSE(d.Marked(6, 0));
  d.Reset(720, 400, 9, 16);
  DiffText(now, false, true, now, true, true, d);
  EXPECT_TRUE(d.Marked(10, 3)) << "cursor off";
  Picture moved = now;
  moved.cursor_x = 11;
  d.Reset(720, 400, 9, 16);
  DiffText(moved, true, true, now, true, true, d);
  // The old cell must be redrawn to remove the cursor and the new one to show it.
  EXPECT_TRUE(d.Marked(10, 3));
  EXPECT_TRUE(d.Marked(11, 3));
  d.Reset(720, 400, 9, 16);
  DiffText(moved, false, true, now, false, true, d);
  EXPECT_FALSE(d.Any()) << "a hidden cursor moving shows nothing";
}

}  // namespace
