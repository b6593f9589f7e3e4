// SPDX-License-Identifier: MIT
#include "screen_model.h"

#include "hardware/cp437.h"

namespace terminal_test {

using demolib::terminal::Cell;

// Plays terminal output into a grid of cells and reads the result back. Apply walks the bytes:
// printable characters go into the grid at the cursor, and an escape goes to Csi, which parses the
// parameters and hands them to Command, and from there colours go to Sgr. Cursor, colours and
// pending wrap last from one Apply to the next, so frames can be applied in turn. The first
// failure stops the walk with a reason, and what was applied before it stays.
Cell ScreenModel::Look(int x, int y) const {
  Cell c = At(x, y);
  // A space shows no foreground and a full block no background, so the hidden colour is set to the
  // visible one and cells that look alike compare equal.
  if (c.ch == U' ') c.fg = c.bg;
  if (c.ch == U'\u2588') c.bg = c.fg;
  return c;
}

std::string ScreenModel::Row(int y) const {
  std::string out;
  for (int x = 0; x < cols_; ++x) demolib::detail::AppendUtf8(At(x, y).ch, out);
  return out;
}

bool ScreenModel::Sgr(const std::vector<int>& p, std::string& why) {
  for (size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      // -1 stands for the terminal's default colour.
      fg_ = bg_ = -1;
    } else if (v == 39) {
      fg_ = -1;
    } else if (v == 49) {
      bg_ = -1;
    } else if ((v == 38 || v == 48) && i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
      (v == 38 ? fg_ : bg_) = p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4];
      // Skips the four values used; the loop adds the fifth step. 38;2;17;34;51 gives 0x112233.
      i += 4;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? fg_ : bg_) = p[i + 2];
      i += 2;
    } else {
      why = "unknown SGR parameter " + std::to_string(v);
      return false;
    }
  }
  return true;
}

// One CSI sequence, s[i] its escape; i moves past it.
bool ScreenModel::Csi(const std::string& s, size_t& i, std::string& why) {
  if (i + 1 >= s.size() || s[i + 1] != '[') {
    why = "escape other than CSI at byte " + std::to_string(i);
    return false;
  }
  size_t j = i + 2;
  bool private_mode = false;
  if (j < s.size() && s[j] == '?') {
    private_mode = true;
    ++j;
  }
  std::vector<int> params;
  // -1 means no digits yet, so ";5" gives {0, 5} while a sequence without numbers gives an empty
  // list.
  int value = -1;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == ' ')) {
    if (s[j] == ';') {
      params.push_back(value < 0 ? 0 : value);
      value = -1;
    } else if (s[j] != ' ') {
      value = (value < 0 ? 0 : value) * 10 + (s[j] - '0');
    }
    ++j;
  }
  if (value >= 0) params.push_back(value);
  if (j >= s.size()) {
    why = "unfinished sequence";
    return false;
  }
  const char final = s[j];
  i = j + 1;
  if (private_mode) {
    // Mode 25 shows or hides the cursor; 2026 is accepted without effect.
    if (params.size() == 1 && params[0] == 25)
      cursor_visible_ = final == 'h';
    else if (!(params.size() == 1 && params[0] == 2026)) {
      why = "unknown private mode";
      return false;
    }
    return true;
  }
  return Command(final, params, why);
}

bool ScreenModel::Command(char final, const std::vector<int>& params, std::string& why) {
  if (final == 'H') {
    // Positions count from 1 on the wire: 7;18 is row 6, column 17 here.
    y_ = (params.size() > 0 ? params[0] : 1) - 1;
    x_ = (params.size() > 1 ? params[1] : 1) - 1;
    pending_wrap_ = false;
    if (x_ < 0 || y_ < 0 || x_ >= cols_ || y_ >= rows_) {
      why = "cursor moved off the screen";
      return false;
    }
  } else if (final == 'C') {
    x_ += params.empty() ? 1 : params[0];
    pending_wrap_ = false;
    if (x_ >= cols_) {
      why = "cursor moved right off the screen";
      return false;
    }
  } else if (final == 'm') {
    if (!Sgr(params.empty() ? std::vector<int>{0} : params, why)) return false;
  } else if (final == 'q') {
    // cursor shape
  } else if (final == 'J' && params == std::vector<int>{2}) {
    for (Cell& c : cells_) c = Cell{U' ', fg_, bg_};
  } else {
    why = std::string("unknown sequence ending in ") + final;
    return false;
  }
  return true;
}

bool ScreenModel::Apply(const std::string& s, std::string& why) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == 0x1B) {
      if (!Csi(s, i, why)) return false;
      continue;
    }
    if (b == '\r') {
      x_ = 0;
      pending_wrap_ = false;
      ++i;
      continue;
    }
    if (b == '\n') {
      // Line feed keeps the column; only a carriage return goes back to column 0.
      ++y_;
      pending_wrap_ = false;
      ++i;
      if (y_ >= rows_) {
        why = "scrolled";
        return false;
      }
      continue;
    }
    if (b < 0x20) {
      why = "control byte " + std::to_string(b);
      return false;
    }
    // One UTF-8 character.
    char32_t cp = b;
    size_t length = 1;
    if (b >= 0xF0)
      cp = b & 7, length = 4;
    else if (b >= 0xE0)
      cp = b & 15, length = 3;
    else if (b >= 0xC0)
      cp = b & 31, length = 2;
    // Each further byte adds six bits: E2 96 80 gives U+2580.
    for (size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += length;
    // Filling the last column leaves the cursor there with the wrap pending. A cursor move, CR or
    // LF clears it; another character would wrap on a real terminal and fails here.
    if (pending_wrap_) {
      why = "a character written past the last column";
      return false;
    }
    cells_[static_cast<size_t>(y_ * cols_ + x_)] = Cell{cp, fg_, bg_};
    if (x_ + 1 < cols_)
      ++x_;
    else
      pending_wrap_ = true;
  }
  return true;
}

}  // namespace terminal_test
