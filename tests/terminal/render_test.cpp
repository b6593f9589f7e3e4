// SPDX-License-Identifier: MIT
// The terminal display's layout, text screen and bytes, checked by what a
// terminal shows after them.
#include <gtest/gtest.h>

#include <random>

#include "hosts/terminal/terminal_render.h"
#include "machine/machine.h"
#include "screen_model.h"

namespace dt = demolib::terminal;
using demolib::detail::Picture;
using terminal_test::ScreenModel;

namespace {

TEST(TerminalLayout, PictureKeepsFourToThreeAndFills) {
  struct Case {
    int cols, rows, cell_w, cell_h;
    dt::Area area;
  } cases[] = {
      {160, 50, 0, 0, {13, 0, 133, 50}},  // cells taken as 1:2
      {80, 24, 0, 0, {8, 0, 64, 24}},
      {160, 50, 10, 20, {13, 0, 133, 50}},  // the same shape, told in pixels
      {100, 30, 8, 8, {30, 0, 40, 30}},     // square cells
      {40, 50, 0, 0, {0, 17, 40, 15}},      // narrow: the width limits
      {300, 20, 9, 21, {119, 0, 62, 20}},
      {1, 1, 0, 0, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const dt::Area a = dt::FitPicture(c.cols, c.rows, c.cell_w, c.cell_h);
    EXPECT_EQ(a, c.area) << c.cols << "x" << c.rows << " cells of " << c.cell_w << "x" << c.cell_h;
    // Within the terminal and one side touching its edge.
    EXPECT_LE(a.x + a.cols, c.cols);
    EXPECT_LE(a.y + a.rows, c.rows);
    EXPECT_TRUE(a.cols == c.cols || a.rows == c.rows);
  }
}

TEST(TerminalLayout, TextIsCentredOrNeedsEightyByTwentyFive) {
  EXPECT_EQ(dt::FitText(80, 25), (dt::Area{0, 0, 80, 25}));
  EXPECT_EQ(dt::FitText(101, 30), (dt::Area{10, 2, 80, 25}));
  EXPECT_EQ(dt::FitText(79, 40).cols, 0);
  EXPECT_EQ(dt::FitText(120, 24).cols, 0);
}

TEST(TerminalText, ColoursAreTheVgaTextColours) {
  EXPECT_EQ(dt::TextColour(0, dt::Colours::True), 0x000000);
  EXPECT_EQ(dt::TextColour(1, dt::Colours::True), 0x0000AA);
  EXPECT_EQ(dt::TextColour(6, dt::Colours::True), 0xAA5500);  // brown, not dark yellow
  EXPECT_EQ(dt::TextColour(8, dt::Colours::True), 0x555555);
  EXPECT_EQ(dt::TextColour(14, dt::Colours::True), 0xFFFF55);
  // In 256 colours, never the first 16 entries, whose colours each
  // terminal sets its own way.
  for (int i = 0; i < 16; ++i) {
    const int index = dt::TextColour(i, dt::Colours::Indexed256);
    EXPECT_GE(index, 16) << i;
    EXPECT_LE(index, 255) << i;
  }
  EXPECT_EQ(dt::TextColour(0, dt::Colours::Indexed256), 16);
  EXPECT_EQ(dt::TextColour(15, dt::Colours::Indexed256), 231);
}

Picture TextPicture() {
  Picture p;
  p.text = true;
  p.cells.fill(0x0720);
  return p;
}

void Put(Picture& p, int x, int y, uint8_t ch, uint8_t attr) {
  p.cells[static_cast<size_t>(y * 80 + x)] = static_cast<uint16_t>(attr << 8 | ch);
}

TEST(TerminalText, CellsAreCentredWithCharactersAndColours) {
  Picture p = TextPicture();
  Put(p, 0, 0, 'A', 0x1E);    // yellow on blue
  Put(p, 1, 0, 0xC4, 0x07);   // a line-drawing character
  Put(p, 2, 0, 0x00, 0x07);   // code 0 shows blank
  Put(p, 79, 24, 'z', 0x4F);  // white on red, bottom right
  dt::Grid screen;
  screen.Reset(101, 30);
  dt::ComposeText(p, 0, dt::Colours::True, screen);
  EXPECT_EQ(screen.At(10, 2), (dt::Cell{U'A', 0xFFFF55, 0x0000AA}));
  EXPECT_EQ(screen.At(11, 2).ch, U'\u2500');
  EXPECT_EQ(screen.At(12, 2).ch, U' ');
  EXPECT_EQ(screen.At(89, 26), (dt::Cell{U'z', 0xFFFFFF, 0xAA0000}));
  // Outside the 80x25 the terminal's own blank.
  EXPECT_EQ(screen.At(9, 2), dt::Cell{});
  EXPECT_EQ(screen.At(90, 26), dt::Cell{});
}

TEST(TerminalText, BlinkingCharactersFollowTheBlinkPhase) {
  Picture p = TextPicture();
  Put(p, 0, 0, 'B', 0x9F);  // blinking white on blue
  dt::Grid screen;
  screen.Reset(80, 25);
  dt::ComposeText(p, 0, dt::Colours::True, screen);
  EXPECT_EQ(screen.At(0, 0).fg, 0xFFFFFF);
  dt::ComposeText(p, 16, dt::Colours::True, screen);
  EXPECT_EQ(screen.At(0, 0).fg, screen.At(0, 0).bg);
}

TEST(TerminalText, SmallTerminalGetsANotice) {
  Picture p = TextPicture();
  for (int x = 0; x < 80; ++x) Put(p, x, 0, 'X', 0x07);
  dt::Grid screen;
  screen.Reset(60, 20);
  dt::ComposeText(p, 0, dt::Colours::True, screen);
  std::string all;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) all += static_cast<char>(screen.At(x, y).ch);
    all += '\n';
  }
  EXPECT_NE(all.find("80x25"), std::string::npos) << all;
  EXPECT_NE(all.find("60x20"), std::string::npos) << all;
  EXPECT_EQ(all.find("XXXX"), std::string::npos) << all;
}

dt::Grid RandomGrid(std::mt19937& rng, int cols, int rows, dt::Colours colours) {
  static const char32_t kChars[] = {U' ', U'a', U'\u2580', U'\u2584', U'\u2588', U'\u259A', U'#'};
  dt::Grid g;
  g.Reset(cols, rows);
  for (auto& cell : g.cells) {
    const auto colour = [&]() -> int32_t {
      const int k = static_cast<int>(rng() % 4);  // few colours, so that runs repeat
      if (colours == dt::Colours::Indexed256) return 16 + k * 40;
      return static_cast<int32_t>(0x102030u * static_cast<unsigned>(k + 1));
    };
    cell = dt::Cell{kChars[rng() % 7], colour(), colour()};
    if (cell.ch == U' ') cell.fg = cell.bg;
    if (cell.ch == U'\u2588') cell.bg = cell.fg;
  }
  return g;
}

// Frame after frame of random changes: what the terminal shows after the
// bytes is what was wanted, whatever changed where (the last column too).
TEST(TerminalBytes, ChangesBringTheTerminalToThePicture) {
  for (dt::Colours colours : {dt::Colours::True, dt::Colours::Indexed256}) {
    std::mt19937 rng(7);
    const int cols = 23, rows = 9;
    ScreenModel terminal(cols, rows);
    dt::Grid shown;
    shown.Reset(cols, rows, dt::kUnknownCell);
    dt::Grid want = RandomGrid(rng, cols, rows, colours);
    for (int frame = 0; frame < 40; ++frame) {
      // Change a random share of the cells.
      const dt::Grid next = RandomGrid(rng, cols, rows, colours);
      const unsigned share = rng() % 100;
      for (size_t i = 0; i < want.cells.size(); ++i)
        if (rng() % 100 < share) want.cells[i] = next.cells[i];
      std::string bytes, why;
      dt::EmitChanges(want, shown, colours, bytes);
      ASSERT_TRUE(terminal.Apply(bytes, why)) << why << " in frame " << frame;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
          ASSERT_EQ(terminal.Look(x, y), want.At(x, y)) << x << "," << y;
      EXPECT_EQ(shown.cells, want.cells);
    }
  }
}

TEST(TerminalBytes, OnlyChangedCellsAreSent) {
  std::mt19937 rng(3);
  dt::Grid want = RandomGrid(rng, 40, 10, dt::Colours::True);
  dt::Grid shown;
  shown.Reset(40, 10, dt::kUnknownCell);
  std::string bytes;
  dt::EmitChanges(want, shown, dt::Colours::True, bytes);
  bytes.clear();
  dt::EmitChanges(want, shown, dt::Colours::True, bytes);
  EXPECT_EQ(bytes, "");  // nothing changed
  want.At(17, 6) = dt::Cell{U'Q', 0x112233, 0x445566};
  dt::EmitChanges(want, shown, dt::Colours::True, bytes);
  EXPECT_EQ(bytes, "\x1b[7;18H\x1b[38;2;17;34;51;48;2;68;85;102mQ");
}

TEST(TerminalEndScreen, RowsDownToTheLastInUseWithTheCursorBelow) {
  struct Case {
    int last_text_row, cursor_x, cursor_y, rows;
  } cases[] = {
      {2, 5, 2, 3},   // cursor after the text of the last row: prompt below
      {2, 0, 3, 3},   // cursor at the start of the next row: prompt there
      {2, 0, 6, 6},   // cursor further down: the blank rows above it stay
      {-1, 0, 0, 0},  // nothing written: nothing left
      {24, 0, 24, 25},
  };
  for (const Case& c : cases) {
    Picture p = TextPicture();
    for (int y = 0; y <= c.last_text_row; ++y) Put(p, 0, y, 'a' + y % 26, 0x08);
    p.cursor_x = c.cursor_x;
    p.cursor_y = c.cursor_y;
    const std::string out = dt::EndScreen(p, 120, dt::Colours::True);
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(c.rows))
        << "text to row " << c.last_text_row << ", cursor row " << c.cursor_y;
  }
}

TEST(TerminalEndScreen, ShowsTheTextScreenAsText) {
  Picture p = TextPicture();
  const std::string line = "and so do I.......";
  for (size_t i = 0; i < line.size(); ++i)
    Put(p, static_cast<int>(i), 0, static_cast<uint8_t>(line[i]), 0x08);
  Put(p, 0, 2, 0xB0, 0x1F);  // a shade character, white on blue
  p.cursor_y = 3;
  ScreenModel terminal(80, 5);
  std::string why;
  ASSERT_TRUE(terminal.Apply(dt::EndScreen(p, 80, dt::Colours::True), why)) << why;
  EXPECT_EQ(terminal.Row(0).substr(0, line.size()), line);
  EXPECT_EQ(terminal.Look(0, 0), (dt::Cell{U'a', 0x555555, 0x000000}));
  EXPECT_EQ(terminal.Look(0, 2), (dt::Cell{U'\u2591', 0xFFFFFF, 0x0000AA}));
  // Rows are whole, in the text screen's black.
  EXPECT_EQ(terminal.Look(79, 1), (dt::Cell{U' ', 0, 0}));
  EXPECT_EQ(terminal.cursor_x(), 0);
  EXPECT_EQ(terminal.cursor_y(), 3);
  // Colours are reset before every line end, so nothing else takes them.
  const std::string out = dt::EndScreen(p, 80, dt::Colours::True);
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[0m\r\n");
}

// A terminal narrower than 80 columns would wrap blank cells into extra
// lines: rows end after their last mark.
TEST(TerminalEndScreen, NarrowTerminalGetsRowsCutAfterTheirText) {
  Picture p = TextPicture();
  Put(p, 0, 0, 'x', 0x07);
  Put(p, 3, 0, 'y', 0x07);
  p.cursor_y = 1;
  ScreenModel terminal(10, 3);
  std::string why;
  ASSERT_TRUE(terminal.Apply(dt::EndScreen(p, 10, dt::Colours::True), why)) << why;
  EXPECT_EQ(terminal.Row(0), "x  y      ");
  EXPECT_EQ(terminal.cursor_y(), 1);
}

}  // namespace
