// SPDX-License-Identifier: MIT
// Terminal cells and bytes for the terminal display.
#include "hosts/terminal/terminal_render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "picture/text_render.h"

namespace demolib::terminal {
namespace {

constexpr char32_t kFullBlock = U'\u2588';

// Colour numbers are most of the bytes: to_chars, not the stdio machinery.
void AppendNumber(int n, std::string& out) {
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  out.append(buffer, end);
}

// Spaces show only their background and full blocks only their
// foreground: the other colour is made equal, so that cells that look the
// same compare equal and need no colour change of their own.
Cell Normalised(Cell c) {
  if (c.ch == U' ')
    c.fg = c.bg;
  else if (c.ch == kFullBlock)
    c.bg = c.fg;
  return c;
}

// The xterm palette's entries 16..255 (a 6x6x6 cube and a grey ramp);
// entries 0..15 differ from terminal to terminal, so they are not used.
std::array<uint8_t, 3> Xterm256(int index) {
  if (index >= 232) {
    const auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return {kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
}

int Nearest256(uint8_t r, uint8_t g, uint8_t b) {
  int best = 16;
  long best_distance = -1;
  for (int i = 16; i < 256; ++i) {
    const auto c = Xterm256(i);
    const long dr = c[0] - r, dg = c[1] - g, db = c[2] - b;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

void AppendColour(bool foreground, int32_t colour, Colours colours, std::string& out) {
  if (colour < 0) {
    out += foreground ? "39" : "49";
    return;
  }
  out += foreground ? "38;" : "48;";
  if (colours == Colours::Indexed256) {
    out += "5;";
    AppendNumber(colour, out);
    return;
  }
  out += "2;";
  AppendNumber(colour >> 16 & 0xFF, out);
  out += ';';
  AppendNumber(colour >> 8 & 0xFF, out);
  out += ';';
  AppendNumber(colour & 0xFF, out);
}

// Writes cells one after another, changing colours and moving the cursor
// only where needed.
class CellWriter {
 public:
  CellWriter(int cols, Colours colours, std::string& out)
      : cols_(cols), colours_(colours), out_(out) {}

  // The cursor is known to stand at (x, y) already.
  void AssumeAt(int x, int y) {
    x_ = x;
    y_ = y;
  }

  void Put(int x, int y, const Cell& cell) {
    if (y != y_ || x != x_) {
      if (y == y_ && x > x_ && x_ >= 0) {
        out_ += "\x1b[";
        if (x - x_ > 1) AppendNumber(x - x_, out_);
        out_ += 'C';
      } else {
        MoveTo(x, y, out_);
      }
    }
    const bool need_fg = cell.ch != U' ' && cell.fg != fg_;
    const bool need_bg = cell.ch != kFullBlock && cell.bg != bg_;
    if (need_fg || need_bg) {
      out_ += "\x1b[";
      if (need_fg) AppendColour(true, cell.fg, colours_, out_);
      if (need_fg && need_bg) out_ += ';';
      if (need_bg) AppendColour(false, cell.bg, colours_, out_);
      out_ += 'm';
      if (need_fg) fg_ = cell.fg;
      if (need_bg) bg_ = cell.bg;
    }
    detail::AppendUtf8(cell.ch, out_);
    x_ = x + 1;
    y_ = y;
    // In the last column the cursor waits to wrap: where it goes next
    // depends on the terminal, so the next cell moves it explicitly.
    if (x_ >= cols_) x_ = -1;
  }

 private:
  int cols_;
  Colours colours_;
  std::string& out_;
  int x_ = -1, y_ = -1;
  int32_t fg_ = -2, bg_ = -2;  // unknown: the first cell sets both
};

bool Blank(uint16_t cell) {
  const uint8_t ch = static_cast<uint8_t>(cell & 0xFF);
  const bool blank_char = ch == 0 || ch == 0x20 || ch == 0xFF;
  return blank_char && (cell >> 12 & 7) == 0;
}

Cell TextCell(uint16_t value, bool blink_on, Colours colours) {
  const uint8_t attr = static_cast<uint8_t>(value >> 8);
  const int bg = attr >> 4 & 7;
  const bool hidden = (attr & 0x80) != 0 && !blink_on;
  const int fg = hidden ? bg : attr & 15;
  return Normalised({detail::ShownChar(static_cast<uint8_t>(value & 0xFF)), TextColour(fg, colours),
                     TextColour(bg, colours)});
}

void PutString(Grid& screen, int x, int y, std::string_view text) {
  if (y < 0 || y >= screen.rows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int cx = x + static_cast<int>(i);
    if (cx >= 0 && cx < screen.cols) screen.At(cx, y) = Cell{static_cast<char32_t>(text[i])};
  }
}

}  // namespace

void Grid::Reset(int c, int r, Cell fill) {
  cols = std::max(c, 0);
  rows = std::max(r, 0);
  cells.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), fill);
}

Area FitPicture(int cols, int rows, int cell_w, int cell_h) {
  if (cols < 1 || rows < 1) return {};
  if (cell_w <= 0 || cell_h <= 0) {
    cell_w = 1;
    cell_h = 2;
  }
  // width_px / height_px = 4 / 3, with width_px = w * cell_w and
  // height_px = h * cell_h; the nearest whole cells, first filling the
  // height, then the width if the height does not fit.
  int h = rows;
  int w = static_cast<int>((4LL * h * cell_h + 3LL * cell_w / 2) / (3LL * cell_w));
  if (w > cols) {
    w = cols;
    h = static_cast<int>((3LL * w * cell_w + 2LL * cell_h) / (4LL * cell_h));
  }
  w = std::clamp(w, 1, cols);
  h = std::clamp(h, 1, rows);
  return {(cols - w) / 2, (rows - h) / 2, w, h};
}

Area FitText(int cols, int rows) {
  if (cols < detail::kTextColumns || rows < detail::kTextRows) return {};
  return {(cols - detail::kTextColumns) / 2, (rows - detail::kTextRows) / 2, detail::kTextColumns,
          detail::kTextRows};
}

int32_t TextColour(int index, Colours colours) {
  uint8_t r, g, b;
  detail::TextColourRgb(index & 15, r, g, b);
  if (colours == Colours::Indexed256) {
    static const std::array<int, 16> kNearest = [] {
      std::array<int, 16> table{};
      for (int i = 0; i < 16; ++i) {
        uint8_t cr, cg, cb;
        detail::TextColourRgb(i, cr, cg, cb);
        table[static_cast<size_t>(i)] = Nearest256(cr, cg, cb);
      }
      return table;
    }();
    return kNearest[static_cast<size_t>(index & 15)];
  }
  return r << 16 | g << 8 | b;
}

void ComposeText(const detail::Picture& picture, int64_t tick, Colours colours, Grid& screen) {
  std::fill(screen.cells.begin(), screen.cells.end(), Cell{});
  const Area area = FitText(screen.cols, screen.rows);
  if (area.cols == 0) {
    // Cut text would be misread, so the terminal says what it needs.
    const std::string size = std::to_string(screen.cols) + "x" + std::to_string(screen.rows);
    const std::string lines[] = {"The text screen needs a terminal",
                                 "of at least 80x25 characters;", "this one has " + size + ".",
                                 "Please enlarge it."};
    const int top = (screen.rows - 4) / 2;
    for (int i = 0; i < 4; ++i) {
      const int length = static_cast<int>(lines[i].size());
      PutString(screen, std::max(0, (screen.cols - length) / 2), top + i, lines[i]);
    }
    return;
  }
  const bool blink_on = detail::BlinkVisibleAt(tick);
  for (int y = 0; y < detail::kTextRows; ++y)
    for (int x = 0; x < detail::kTextColumns; ++x)
      screen.At(area.x + x, area.y + y) = TextCell(
          picture.cells[static_cast<size_t>(y * detail::kTextColumns + x)], blink_on, colours);
}

void MoveTo(int x, int y, std::string& out) {
  out += "\x1b[";
  AppendNumber(y + 1, out);
  out += ';';
  AppendNumber(x + 1, out);
  out += 'H';
}

void EmitChanges(const Grid& want, Grid& shown, Colours colours, std::string& out) {
  CellWriter writer(want.cols, colours, out);
  for (int y = 0; y < want.rows; ++y)
    for (int x = 0; x < want.cols; ++x) {
      const Cell& cell = want.At(x, y);
      if (cell == shown.At(x, y)) continue;
      writer.Put(x, y, cell);
      shown.At(x, y) = cell;
    }
}

std::string EndScreen(const detail::Picture& picture, int term_cols, Colours colours) {
  const auto cell_at = [&](int x, int y) {
    return picture.cells[static_cast<size_t>(y * detail::kTextColumns + x)];
  };
  int last = picture.cursor_y - 1;
  for (int y = detail::kTextRows - 1; y > last; --y) {
    bool used = false;
    for (int x = 0; x < detail::kTextColumns && !used; ++x) used = !Blank(cell_at(x, y));
    if (used) last = y;
  }
  std::string out;
  for (int y = 0; y <= last; ++y) {
    int end = detail::kTextColumns;
    if (term_cols < detail::kTextColumns)
      while (end > 0 && Blank(cell_at(end - 1, y))) --end;
    CellWriter writer(detail::kTextColumns + 1, colours, out);
    writer.AssumeAt(0, 0);  // each row starts where the line end left the cursor
    for (int x = 0; x < end; ++x) writer.Put(x, 0, TextCell(cell_at(x, y), true, colours));
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace demolib::terminal
