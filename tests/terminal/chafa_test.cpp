// SPDX-License-Identifier: MIT
// Graphics through libchafa: what the cells show, which tiles are worked
// out again, and the pixel protocols' images.
#include <gtest/gtest.h>

#include <chafa.h>

#include <algorithm>
#include <random>

#include "hosts/terminal/terminal_chafa.h"
#include "machine/machine.h"
#include "picture/palette.h"

namespace dt = demolib::terminal;
using demolib::detail::Picture;

namespace {

Picture Graphics() {
  Picture p;
  p.text = false;
  p.pixels.fill(0);
  p.palette.fill({0, 0, 0});
  p.palette[1] = {63, 0, 0};
  p.palette[2] = {0, 0, 63};
  p.palette[3] = {63, 63, 63};
  return p;
}

TEST(TerminalUpscale, RepeatsPixelsThroughThePalette) {
  Picture p = Graphics();
  p.palette[5] = {32, 1, 62};
  p.pixels[0] = 5;
  p.pixels[199 * 320 + 319] = 3;
  std::vector<uint8_t> rgb;
  dt::Upscale(p, 640, 400, rgb);
  ASSERT_EQ(rgb.size(), 640u * 400 * 3);
  const auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * 640 + x) * 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    EXPECT_EQ(at(x, y)[0], 130);  // 6-bit 32 as 8-bit
    EXPECT_EQ(at(x, y)[1], 4);
    EXPECT_EQ(at(x, y)[2], 251);
  }
  EXPECT_EQ(at(2, 0)[0], 0);
  EXPECT_EQ(at(639, 399)[0], 255);
  EXPECT_EQ(at(638, 398)[2], 255);
  EXPECT_EQ(at(637, 399)[0], 0);
}

// A cell's colour as it shows: a space shows its background, anything else
// here a mix that is taken as its foreground where it covers the cell.
int32_t Shown(const dt::Cell& c) { return c.ch == U' ' ? c.bg : c.fg; }

TEST(TerminalChafa, SymbolsShowTheColoursWhereThePictureHasThem) {
  Picture p = Graphics();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.pixels[static_cast<size_t>(y * 320 + x)] = x < 160 ? 1 : 2;
  dt::ChafaRenderer renderer(dt::TuningFor(dt::Quality::Best));
  renderer.Configure(dt::Graphics::Symbols, dt::Colours::True, 40, 15, 0, 0, nullptr);
  dt::Grid screen;
  screen.Reset(50, 20);
  renderer.DrawSymbols(p, 5, 3, screen);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 40; ++x) {
      const dt::Cell c = screen.At(5 + x, 3 + y);
      EXPECT_EQ(Shown(c), x < 20 ? 0xFF0000 : 0x0000FF) << x << "," << y;
    }
  EXPECT_EQ(screen.At(4, 3), dt::Cell{});  // outside the area: untouched
  EXPECT_EQ(screen.At(45, 18), dt::Cell{});
}

TEST(TerminalChafa, OnlyChangedCellsAreWorkedOutAgain) {
  Picture p = Graphics();
  dt::ChafaRenderer renderer;
  // 40x25 cells of 8x8 pixels: one cell is 8x8 pixels of the picture.
  renderer.Configure(dt::Graphics::Symbols, dt::Colours::True, 40, 25, 0, 0, nullptr);
  dt::Grid screen;
  screen.Reset(40, 25);
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(renderer.CellsChanged(), 40 * 25);
  EXPECT_EQ(renderer.CellsSearched(), 0);  // all one colour
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(renderer.CellsChanged(), 0);
  p.pixels[100 * 320 + 200] = 3;  // one pixel
  p.palette[4] = {20, 30, 40};
  p.pixels[100 * 320 + 201] = 4;  // and another colour beside it in the same cell
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(renderer.CellsChanged(), 1);
  EXPECT_EQ(renderer.CellsSearched(), 1);  // three colours: libchafa's search
  EXPECT_NE(screen.At(25, 12).ch, U' ');
  p.palette[0] = {10, 10, 10};  // every pixel's colour
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(renderer.CellsChanged(), 40 * 25);
}

// Working out only what changed gives the same cells as working out
// every picture afresh, at sizes above and below the picture's own, when
// pixels move and when palette entries change.
TEST(TerminalChafa, ChangedCellsGiveTheSameCellsAsAFreshStart) {
  std::mt19937 random(11);
  Picture p = Graphics();
  for (size_t i = 0; i < 256; ++i)
    p.palette[i] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i * 7 % 64),
                    static_cast<uint8_t>(i * 13 % 64)};
  for (auto [cols, rows] : {std::pair{133, 50}, {37, 11}, {61, 29}}) {
    dt::ChafaRenderer running;
    running.Configure(dt::Graphics::Symbols, dt::Colours::True, cols, rows, 0, 0, nullptr);
    dt::Grid kept, fresh;
    kept.Reset(cols, rows);
    fresh.Reset(cols, rows);
    for (int step = 0; step < 12; ++step) {
      // A few dots and a block move; now and then palette entries change,
      // one of them to the colour it had.
      for (int n = 0; n < 40; ++n)
        p.pixels[random() % p.pixels.size()] = static_cast<uint8_t>(random() % 8);
      const size_t bx = random() % 300, by = random() % 180;
      for (size_t y = by; y < by + 20; ++y)
        for (size_t x = bx; x < bx + 20; ++x)
          p.pixels[y * 320 + x] = static_cast<uint8_t>(step % 8);
      if (step % 4 == 3) {
        p.palette[random() % 8] = {static_cast<uint8_t>(random() % 64), 0, 63};
        p.palette[5] = p.palette[5];
      }
      running.DrawSymbols(p, 0, 0, kept);
      dt::ChafaRenderer afresh;
      afresh.Configure(dt::Graphics::Symbols, dt::Colours::True, cols, rows, 0, 0, nullptr);
      afresh.DrawSymbols(p, 0, 0, fresh);
      ASSERT_EQ(kept.cells, fresh.cells) << cols << "x" << rows << " step " << step;
    }
  }
}

// What a cell shows at 8x8 pixels, as 0xRRGGBB.
uint32_t LookAt(const dt::Cell& c, int x, int y) {
  uint64_t shape = 0;
  EXPECT_TRUE(dt::BlockShape(c.ch, shape)) << std::hex << static_cast<uint32_t>(c.ch);
  return static_cast<uint32_t>((shape >> (y * 8 + x) & 1) ? c.fg : c.bg);
}

uint32_t Rgb(const Picture& p, uint8_t index) {
  const auto c = p.palette[index];
  return uint32_t{demolib::detail::Expand6(c.r)} << 16 |
         uint32_t{demolib::detail::Expand6(c.g)} << 8 | demolib::detail::Expand6(c.b);
}

// A cell of two colours in the shape of a block element shows exactly, in
// either quality, and as libchafa would show it.
TEST(TerminalChafa, TwoColourShapesOfBlockElementsShowExactly) {
  for (const dt::Quality quality : {dt::Quality::Fast, dt::Quality::Best}) {
    Picture p = Graphics();
    p.palette[5] = {40, 12, 3};
    // One cell per block element (40x25 cells of 8x8 pixels), each with
    // the element's shape in colour 1 (or 5) on 2 (or 3).
    int cell = 0;
    std::vector<char32_t> elements;
    for (char32_t ch = 0x2580; ch <= 0x259F; ++ch) {
      uint64_t shape = 0;
      if (!dt::BlockShape(ch, shape)) continue;
      elements.push_back(ch);
      const uint8_t fg = cell % 2 ? 1 : 5, bg = cell % 3 ? 2 : 3;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          p.pixels[static_cast<size_t>((cell / 40 * 8 + y) * 320 + cell % 40 * 8 + x)] =
              (shape >> (y * 8 + x) & 1) ? fg : bg;
      ++cell;
    }
    EXPECT_EQ(elements.size(), 29u);  // all but the three shades
    dt::ChafaRenderer renderer(dt::TuningFor(quality));
    renderer.Configure(dt::Graphics::Symbols, dt::Colours::True, 40, 25, 0, 0, nullptr);
    dt::Grid screen;
    screen.Reset(40, 25);
    renderer.DrawSymbols(p, 0, 0, screen);
    EXPECT_EQ(renderer.CellsSearched(), 0);
    for (int i = 0; i < cell; ++i)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_EQ(LookAt(screen.At(i % 40, i / 40), x, y),
                    Rgb(p, p.pixels[static_cast<size_t>((i / 40 * 8 + y) * 320 + i % 40 * 8 + x)]))
              << std::hex << static_cast<uint32_t>(elements[static_cast<size_t>(i)]) << " at " << x
              << "," << y;
  }
}

// Squared colour error of the cells against the picture, at 8x8 pixels a
// cell of a 40x25 area.
double SquaredError(const Picture& p, const dt::Grid& screen) {
  double sum = 0;
  for (int cy = 0; cy < 25; ++cy)
    for (int cx = 0; cx < 40; ++cx)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          const uint32_t got = LookAt(screen.At(cx, cy), x, y);
          const uint32_t want =
              Rgb(p, p.pixels[static_cast<size_t>((cy * 8 + y) * 320 + cx * 8 + x)]);
          for (int shift = 0; shift <= 16; shift += 8) {
            const double d = static_cast<double>(got >> shift & 0xFF) - (want >> shift & 0xFF);
            sum += d * d;
          }
        }
  return sum;
}

// Cells of two colours in shapes no symbol has (points, strokes, specks)
// are shown without libchafa in the fast quality, and no worse than its
// thorough search shows them.
TEST(TerminalChafa, TwoColourCellsAreShownAsWellAsTheThoroughSearchDoes) {
  Picture p = Graphics();
  p.palette[4] = {50, 40, 10};
  std::mt19937 random(7);
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    // Each cell: a background of its own, with specks and short strokes.
    const int cell = static_cast<int>(i % 320 / 8 + i / 320 / 8 * 40);
    p.pixels[i] = static_cast<uint8_t>(cell % 3 == 0 ? 0 : cell % 3 == 1 ? 2 : 4);
  }
  for (int n = 0; n < 3000; ++n) {
    const size_t x = random() % 320, y = random() % 200;
    const int length = static_cast<int>(random() % 4);
    for (int k = 0; k <= length && x + static_cast<size_t>(k) < 320; ++k)
      p.pixels[y * 320 + x + static_cast<size_t>(k)] = 3;
  }
  double error[2] = {};
  int searched[2] = {};
  for (const dt::Quality quality : {dt::Quality::Fast, dt::Quality::Best}) {
    dt::ChafaRenderer renderer(dt::TuningFor(quality));
    renderer.Configure(dt::Graphics::Symbols, dt::Colours::True, 40, 25, 0, 0, nullptr);
    dt::Grid screen;
    screen.Reset(40, 25);
    renderer.DrawSymbols(p, 0, 0, screen);
    const int q = quality == dt::Quality::Fast ? 0 : 1;
    error[q] = SquaredError(p, screen);
    searched[q] = renderer.CellsSearched();
  }
  EXPECT_EQ(searched[0], 0);
  EXPECT_GT(searched[1], 500);
  EXPECT_LE(error[0], error[1] * 1.001) << error[0] << " " << error[1];
}

// pointcloud's points are single pixels: each must still show.
TEST(TerminalChafa, SinglePixelsStayVisible) {
  Picture p = Graphics();
  const std::pair<int, int> points[] = {{10, 10}, {160, 100}, {300, 190}, {77, 150}};
  for (auto [x, y] : points) p.pixels[static_cast<size_t>(y * 320 + x)] = 3;
  const int cols = 133, rows = 50;
  for (const dt::Quality quality : {dt::Quality::Fast, dt::Quality::Best}) {
    dt::ChafaRenderer renderer(dt::TuningFor(quality));
    renderer.Configure(dt::Graphics::Symbols, dt::Colours::True, cols, rows, 0, 0, nullptr);
    dt::Grid screen;
    screen.Reset(cols, rows);
    renderer.DrawSymbols(p, 0, 0, screen);
    for (auto [x, y] : points) {
      const int cx = x * cols / 320, cy = y * rows / 200;
      const dt::Cell c = screen.At(cx, cy);
      // Lit, though a cell of several pixels cannot show the point at its
      // full brightness.
      EXPECT_NE(c.ch, U' ') << x << "," << y;
      EXPECT_GE(std::max(c.fg & 0xFF, c.bg & 0xFF), 0x28)
          << x << "," << y << ": " << std::hex << c.fg << " " << c.bg << " "
          << static_cast<uint32_t>(c.ch);
    }
  }
}

TEST(TerminalChafa, Indexed256UsesTheCubeAndGreys) {
  Picture p = Graphics();
  for (size_t i = 0; i < p.pixels.size(); ++i)
    p.pixels[i] = static_cast<uint8_t>(i % 7 == 0 ? 1 : 2);
  dt::ChafaRenderer renderer;
  renderer.Configure(dt::Graphics::Symbols, dt::Colours::Indexed256, 30, 10, 0, 0, nullptr);
  dt::Grid screen;
  screen.Reset(30, 10);
  renderer.DrawSymbols(p, 0, 0, screen);
  for (const dt::Cell& c : screen.cells) {
    EXPECT_GE(c.fg, 16);
    EXPECT_LE(c.fg, 255);
    EXPECT_GE(c.bg, 16);
    EXPECT_LE(c.bg, 255);
  }
}

// Flat colours in 256 colours: the nearest of the cube or the greys.
TEST(TerminalChafa, Indexed256FlatColoursTakeTheNearestIndex) {
  Picture p = Graphics();
  p.palette[4] = {32, 32, 32};  // 130 grey: grey 128 (index 244), not cube 135
  p.palette[5] = {63, 0, 0};    // pure red: cube 5,0,0 (index 196)
  p.palette[6] = {0, 40, 63};   // 0,162,255: cube 0,3,5 at 0,175,255 (index 39)
  for (size_t i = 0; i < p.pixels.size(); ++i)
    p.pixels[i] = static_cast<uint8_t>(i % 320 < 100 ? 4 : i % 320 < 200 ? 5 : 6);
  dt::ChafaRenderer renderer;
  renderer.Configure(dt::Graphics::Symbols, dt::Colours::Indexed256, 40, 25, 0, 0, nullptr);
  dt::Grid screen;
  screen.Reset(40, 25);
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(screen.At(2, 10), (dt::Cell{U' ', 244, 244}));
  EXPECT_EQ(screen.At(20, 10), (dt::Cell{U' ', 196, 196}));
  EXPECT_EQ(screen.At(35, 10), (dt::Cell{U' ', 39, 39}));
}

TEST(TerminalChafa, PixelProtocolsWriteTheirImages) {
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* term = chafa_term_db_get_fallback_info(db);  // every sequence chafa knows
  const struct {
    dt::Graphics graphics;
    std::string start, end;
  } cases[] = {
      {dt::Graphics::Sixels, "\x1bP", "\x1b\\"},
      {dt::Graphics::Kitty, "\x1b_Ga=T", "\x1b\\"},
      {dt::Graphics::Iterm, "\x1b]1337;File=", "\a"},
  };
  Picture p = Graphics();
  p.pixels[0] = 1;
  for (const auto& c : cases) {
    dt::ChafaRenderer renderer;
    renderer.Configure(c.graphics, dt::Colours::True, 16, 6, 10, 20, term);
    std::string out;
    renderer.PrintImage(p, out);
    EXPECT_EQ(out.substr(0, c.start.size()), c.start) << static_cast<int>(c.graphics);
    ASSERT_GE(out.size(), c.end.size());
    EXPECT_EQ(out.substr(out.size() - c.end.size()), c.end) << static_cast<int>(c.graphics);
  }
  chafa_term_info_unref(term);
}

}  // namespace
