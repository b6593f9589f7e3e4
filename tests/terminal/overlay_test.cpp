// SPDX-License-Identifier: MIT
// The terminal's status row and key help, written over the composed cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/shared/host_status.h"
#include "hosts/terminal/terminal_overlay.h"

namespace {

using namespace demolib::terminal;
using demolib::host::StatusSpans;
using demolib::host::TimelineStatus;

// Turns each cell into exactly one byte, with '*' for a character outside ASCII, so an index in
// the string is also the column and the length is g.cols.
std::string Row(const Grid& g, int y) {
  std::string s;
  for (int x = 0; x < g.cols; ++x) {
    const char32_t ch = g.At(x, y).ch;
    s += ch < 0x80 ? static_cast<char>(ch) : '*';
  }
  return s;
}

// The tick goes in twice: as the status's own position and as the second argument of StatusSpans.
std::vector<demolib::host::StatusSpan> Paused(int64_t tick, bool recording = false) {
  TimelineStatus s;
  s.state = TimelineStatus::State::Paused;
  s.tick = tick;
  s.recording = recording;
  return StatusSpans(s, tick);
}

TEST(TerminalOverlay, StatusInTheLastRowOverThePicture) {
  Grid g;
  // '#' with colours 1 and 2 is not in the expected status text, so cells left alone can be told
  // from written ones.
  g.Reset(40, 10, Cell{U'#', 1, 2});
  ComposeOverlay(Paused(1234, true), false, Colours::True, g);
  // The status takes 25 columns, blanks at both ends included, which leaves 15 of the 40 to the
  // picture.
  EXPECT_EQ(Row(g, 9), " paused  tick 1234  *REC " + std::string(15, '#'));
  for (int y = 0; y < 9; ++y) EXPECT_EQ(Row(g, y), std::string(40, '#')) << y;
  // Column 0 is the leading blank; column 1 holds the 'p' of "paused".
  EXPECT_EQ(g.At(1, 9).fg, TextColour(14, Colours::True)) << "the state in yellow";
  // Row gives '*' for every non-ASCII character, so the exact one is checked here, at column 20.
  EXPECT_EQ(g.At(20, 9).ch, U'\u25CF');
  EXPECT_EQ(g.At(1, 9).bg, TextColour(0, Colours::True));
  // Nothing to show: the cells stay the picture's.
  Grid same;
  same.Reset(40, 10, Cell{U'#', 1, 2});
  ComposeOverlay({}, false, Colours::Indexed256, same);
  EXPECT_EQ(same.cells, std::vector<Cell>(400, Cell{U'#', 1, 2}));
}

TEST(TerminalOverlay, HelpInTheMiddleAndClippedToSmallTerminals) {
  Grid g;
  g.Reset(100, 30, Cell{U'#', 1, 2});
  ComposeOverlay(Paused(5), true, Colours::Indexed256, g);
  std::string all;
  // The line ends keep a search from matching across two rows.
  for (int y = 0; y < g.rows; ++y) all += Row(g, y) + "\n";
  EXPECT_NE(all.find("Host keys"), std::string::npos) << all;
  EXPECT_NE(all.find("Ctrl+S         pause, go on"), std::string::npos) << all;
  EXPECT_NE(all.find("Delete         drop keys after"), std::string::npos) << all;
  EXPECT_EQ(Row(g, 0), std::string(100, '#')) << "the help stays off the top row";
  // Smaller than the help: what fits, nothing outside the grid.
  for (const auto& [cols, rows] : {std::pair{10, 4}, std::pair{1, 1}, std::pair{0, 0}}) {
    Grid small;
    small.Reset(cols, rows);
    ComposeOverlay(Paused(5), true, Colours::True, small);
    // 10x4 must still hold 40 cells, 1x1 one and 0x0 none.
    EXPECT_EQ(small.cells.size(), static_cast<size_t>(cols * rows));
  }
}

}  // namespace
