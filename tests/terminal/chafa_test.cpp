// Graphics through libchafa: what the cells show, which tiles are worked
// out again, and the pixel protocols' images.
#include <gtest/gtest.h>

#include <chafa.h>

#include <algorithm>

#include "hosts/terminal/terminal_chafa.h"
#include "machine/machine.h"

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
  dt::ChafaRenderer renderer(2);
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

TEST(TerminalChafa, OnlyChangedTilesAreWorkedOutAgain) {
  Picture p = Graphics();
  dt::ChafaRenderer renderer(1);
  renderer.Configure(dt::Graphics::Symbols, dt::Colours::True, 64, 20, 0, 0, nullptr);
  dt::Grid screen;
  screen.Reset(64, 20);
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(renderer.TilesDrawn(), renderer.TileCount());
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(renderer.TilesDrawn(), 0);
  p.pixels[100 * 320 + 200] = 3;  // one pixel
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(renderer.TilesDrawn(), 1);
  p.palette[0] = {10, 10, 10};  // every pixel's colour
  renderer.DrawSymbols(p, 0, 0, screen);
  EXPECT_EQ(renderer.TilesDrawn(), renderer.TileCount());
}

// pointcloud's points are single pixels: each must still show.
TEST(TerminalChafa, SinglePixelsStayVisible) {
  Picture p = Graphics();
  const std::pair<int, int> points[] = {{10, 10}, {160, 100}, {300, 190}, {77, 150}};
  for (auto [x, y] : points) p.pixels[static_cast<size_t>(y * 320 + x)] = 3;
  const int cols = 133, rows = 50;
  dt::ChafaRenderer renderer(2);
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

TEST(TerminalChafa, Indexed256UsesTheCubeAndGreys) {
  Picture p = Graphics();
  for (size_t i = 0; i < p.pixels.size(); ++i)
    p.pixels[i] = static_cast<uint8_t>(i % 7 == 0 ? 1 : 2);
  dt::ChafaRenderer renderer(1);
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
