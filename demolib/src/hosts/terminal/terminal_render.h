// SPDX-License-Identifier: MIT
// What the terminal display draws, as terminal cells and bytes: the layout
// of the picture in the terminal, the text screen as real text, graphics
// through libchafa, and the bytes that bring the terminal from what it
// shows to what it should show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hardware/picture.h"

namespace demolib::terminal {

enum class Colours { True, Indexed256 };
enum class Graphics { Symbols, Sixels, Kitty, Iterm };

// One terminal cell. Colours are 0xRRGGBB (Colours::True) or a palette
// index (Colours::Indexed256); -1 is the terminal's default colour.
struct Cell {
  char32_t ch = U' ';
  int32_t fg = -1, bg = -1;
  bool operator==(const Cell&) const = default;
};

// A cell that no picture produces: what the screen holds after a clear is
// not known cell by cell, so the first picture after one writes every cell.
inline constexpr Cell kUnknownCell{0xFFFFFFFF, -2, -2};

struct Grid {
  int cols = 0, rows = 0;
  std::vector<Cell> cells;
  void Reset(int c, int r, Cell fill = {});
  Cell& At(int x, int y) {
    return cells[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)];
  }
  const Cell& At(int x, int y) const {
    return cells[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)];
  }
};

// A rectangle of cells, 0-based.
struct Area {
  int x = 0, y = 0, cols = 0, rows = 0;
  bool operator==(const Area&) const = default;
};

// The largest area of a cols x rows terminal that shows the picture in the
// 4:3 shape of a VGA screen, centred. cell_w and cell_h are the pixel size
// of a cell; 0 when unknown (cells are then taken as twice as high as wide).
Area FitPicture(int cols, int rows, int cell_w, int cell_h);

// The text screen's place: centred 80x25, or {} when the terminal is smaller.
Area FitText(int cols, int rows);

// A text colour 0..15 as the VGA shows it, in the given colour form.
int32_t TextColour(int index, Colours colours);

// The text screen at a tick (blinking characters follow the VGA's blink
// phase) drawn into screen at area; a terminal smaller than 80x25 gets a
// notice instead.
void ComposeText(const detail::Picture& picture, int64_t tick, Colours colours, Grid& screen);

// The bytes that make the terminal show want, given that it shows shown
// (the same size); shown is updated. Each cell needs the cursor at it and
// its colours: both are written only where they change.
void EmitChanges(const Grid& want, Grid& shown, Colours colours, std::string& out);

// The cursor move to a 0-based cell.
void MoveTo(int x, int y, std::string& out);

// The end screen for the normal screen: the text screen's rows down to the
// last one in use (or above the cursor), each as text with its colours and
// a line end, so that the shell's prompt follows below it. Rows are full
// 80 cells when the terminal is that wide, else cut after their last mark.
std::string EndScreen(const detail::Picture& picture, int term_cols, Colours colours);

}  // namespace demolib::terminal
