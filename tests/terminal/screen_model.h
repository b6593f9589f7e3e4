// SPDX-License-Identifier: MIT
// A small model of a terminal for the tests: it applies the sequences the
// terminal display writes (cursor moves, colours, characters) to a grid of
// cells, and fails on anything else, so that the bytes can be checked by
// what they make a terminal show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_render.h"

namespace terminal_test {

class ScreenModel {
 public:
  ScreenModel(int cols, int rows)
      : cols_(cols), rows_(rows), cells_(static_cast<size_t>(cols * rows)) {}

  // Applies bytes; false (with why) on a sequence the model does not know
  // or a write outside the screen.
  bool Apply(const std::string& bytes, std::string& why);

  const demolib::terminal::Cell& At(int x, int y) const {
    return cells_[static_cast<size_t>(y * cols_ + x)];
  }
  // What a cell looks like: the character and the colours that show.
  demolib::terminal::Cell Look(int x, int y) const;
  std::string Row(int y) const;  // the characters of a row, as UTF-8
  int cursor_x() const { return x_; }
  int cursor_y() const { return y_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  bool Sgr(const std::vector<int>& params, std::string& why);
  bool Csi(const std::string& s, size_t& i, std::string& why);
  bool Command(char final, const std::vector<int>& params, std::string& why);

  int cols_, rows_;
  std::vector<demolib::terminal::Cell> cells_;
  int x_ = 0, y_ = 0;
  bool pending_wrap_ = false;
  int32_t fg_ = -1, bg_ = -1;
  bool cursor_visible_ = true;
};

}  // namespace terminal_test
