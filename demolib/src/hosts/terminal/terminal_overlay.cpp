// SPDX-License-Identifier: MIT
#include "hosts/terminal/terminal_overlay.h"

#include <algorithm>
#include <string>

namespace demolib::terminal {
namespace {

// The VGA's text colours the overlay is written in.
constexpr int kBlack = 0, kGrey = 7, kLightRed = 12, kLightCyan = 11, kYellow = 14, kWhite = 15;

// Plain, and a value outside the enumerators, falls through to grey.
int ColourOf(host::StatusTone tone) {
  switch (tone) {
    case host::StatusTone::State: return kYellow;
    case host::StatusTone::Recording: return kLightRed;
    case host::StatusTone::Note: return kLightCyan;
    case host::StatusTone::Plain: break;
  }
  return kGrey;
}

// A cursor over screen: x moves on with each character, and y stays on one row.
struct Writer {
  Grid& screen;
  Colours colours;
  int x, y;
  void Put(char32_t ch, int fg) {
    if (x >= 0 && x < screen.cols && y >= 0 && y < screen.rows)
      screen.At(x, y) = Cell{ch, TextColour(fg, colours), TextColour(kBlack, colours)};
    // Advances even when the cell was clipped, so text that starts or runs off the screen keeps
    // its remaining characters in their right columns.
    ++x;
  }
  void Text(const std::string& text, int fg) {
    // One byte fills one cell, with no UTF-8 decoding, so column counts equal string sizes; the
    // cast keeps bytes above 127 from turning negative.
    for (const char c : text) Put(static_cast<unsigned char>(c), fg);
  }
};

// The status line's cells, a blank either side.
void StatusAt(const std::vector<host::StatusSpan>& status, Writer& w) {
  w.Put(U' ', kGrey);
  bool first = true;
  for (const host::StatusSpan& span : status) {
    if (!first) w.Text("  ", kGrey);
    first = false;
    if (span.tone == host::StatusTone::Recording) w.Put(U'\u25CF', kLightRed);
    w.Text(span.text, ColourOf(span.tone));
  }
  w.Put(U' ', kGrey);
}

}  // namespace

void ComposeOverlay(const std::vector<host::StatusSpan>& status, bool help, Colours colours,
                    Grid& screen) {
  if (screen.rows <= 0 || screen.cols <= 0) return;
  if (!status.empty()) {
    Writer w{screen, colours, 0, screen.rows - 1};
    StatusAt(status, w);
  }
  if (!help) return;
  const auto entries = host::HelpEntries(host::HelpHost::Terminal);
  // The widest keys and the widest action set the two columns; the title is not measured.
  size_t key_width = 0, action_width = 0;
  for (const host::HelpEntry& e : entries) {
    key_width = std::max(key_width, std::string(e.keys).size());
    action_width = std::max(action_width, std::string(e.action).size());
  }
  const int width = static_cast<int>(key_width + 2 + action_width) + 2;
  const int height = static_cast<int>(entries.size()) + 3;  // title, entries, a blank round
  // Clamped to 0, so a box too wide for the screen loses its right end, not its start.
  const int left = std::max(0, (screen.cols - width) / 2);
  // Centred in the rows above the status: with 25 rows and 10 entries, height is 13 and top (24 -
  // 13) / 2 = 5, so the box takes rows 5 to 17.
  const int top = std::max(0, (screen.rows - 1 - height) / 2);
  auto blank_row = [&](int y) {
    Writer w{screen, colours, left, y};
    for (int i = 0; i < width; ++i) w.Put(U' ', kGrey);
  };
  blank_row(top);
  {
    blank_row(top + 1);
    Writer w{screen, colours, left + 1, top + 1};
    w.Text(host::kHelpTitle, kYellow);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const int y = top + 2 + static_cast<int>(i);
    blank_row(y);
    Writer w{screen, colours, left + 1, y};
    std::string keys = entries[i].keys;
    // Pads only, as key_width is the maximum, so that the actions line up.
    keys.resize(key_width + 2, ' ');
    w.Text(keys, kWhite);
    w.Text(entries[i].action, kGrey);
  }
  blank_row(top + height - 1);
}

}  // namespace demolib::terminal
