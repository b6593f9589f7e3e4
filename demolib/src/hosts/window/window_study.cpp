// SPDX-License-Identifier: MIT
#include "hosts/window/window_study.h"

#include <algorithm>
#include <cstdio>

#include "picture/palette.h"
#include "picture/text_render.h"

namespace demolib::detail {
namespace {

// Draws a side panel of text and a palette grid into an array of 32-bit pixels, and recolours a
// picture to bring out what one tick wrote. SetMoment stores the data and Mouse turns the pointer
// into a picture pixel or a grid colour; they raise dirty_ when there is something new to draw.
// Render clears dirty_ and rebuilds the panel from that stored state through Fill and Text, which
// clip to its height. Highlighted works apart from Render, using only the stored moment's written
// flags.
constexpr int kMargin = 8;
constexpr int kColumns = (StudyPanel::kWidth - kMargin) / kGlyphWidth;
// The palette grid: 16x16 cells of 12 pixels, at the panel's top left.
constexpr int kCell = 12;
// The grid is 192 pixels high and the division rounds down, so Render starts the text below at one
// row more.
constexpr int kGridRows = 16 * kCell / kGlyphHeight;  // text rows beside it
// One of the two extra columns makes up for the rounding down, the other leaves a gap.
constexpr int kBesideGrid = 16 * kCell / kGlyphWidth + 2;

constexpr uint32_t kBackground = 0xFF101018u;
constexpr uint32_t kPlain = 0xFFC8C8C8u;
constexpr uint32_t kHeading = 0xFFFFFF60u;
constexpr uint32_t kChanged = 0xFFFF8040u;
constexpr uint32_t kDim = 0xFF808080u;

uint32_t Argb(Rgb6 c) { return PackArgb(ToRgb8(c)); }

// The values go through C varargs, so strings must be passed as c_str(). A result longer than 255
// characters is cut.
std::string Format(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// Long names are shortened to fit the four-character field in Render. The result is a literal or
// the caller's own pointer, not part of the local string.
const char* ShortGroup(const char* group) {
  const std::string g = group;
  return g == "sequencer" ? "seq" : g == "graphics" ? "gc" : g == "status" ? "stat" : group;
}

}  // namespace

void StudyPanel::SetShown(bool shown) {
  shown_ = shown;
  dirty_ = true;
}

void StudyPanel::ToggleHighlight() {
  highlight_ = !highlight_;
  dirty_ = true;
}

void StudyPanel::SetMoment(const host::StudyMoment& moment) {
  moment_ = moment;
  dirty_ = true;
}

// Takes window coordinates; -1 stands for not over the picture or not over the grid. Text pictures
// have no pixels to point at.
void StudyPanel::Mouse(int x, int y, const Rect& picture_rect, int panel_x) {
  int px = -1, py = -1, colour = -1;
  if (!moment_.picture.text && picture_rect.w > 0 && picture_rect.h > 0 && x >= picture_rect.x &&
      y >= picture_rect.y && x < picture_rect.x + picture_rect.w &&
      y < picture_rect.y + picture_rect.h) {
    // Scales down to picture pixels. The last window column gives (w - 1) * kPictureWidth / w,
    // which stays below kPictureWidth, so PixelLine can index with it.
    px = (x - picture_rect.x) * kPictureWidth / picture_rect.w;
    py = (y - picture_rect.y) * kPictureHeight / picture_rect.h;
  }
  const int gx = x - panel_x - kMargin, gy = y - kMargin;
  // The signs are tested before dividing, since -5 / 12 is 0 and would count as the first column.
  // At gx 30, gy 14 the colour is 1 * 16 + 2 = 18.
  if (gx >= 0 && gy >= 0 && gx < 16 * kCell && gy < 16 * kCell)
    colour = gy / kCell * 16 + gx / kCell;
  // Moves within the same picture pixel or grid cell cause no redraw.
  if (px != mouse_px_ || py != mouse_py_ || colour != mouse_colour_) dirty_ = true;
  mouse_px_ = px;
  mouse_py_ = py;
  mouse_colour_ = colour;
}

void StudyPanel::Fill(int x, int y, int w, int h, uint32_t colour) {
  for (int yy = std::max(y, 0); yy < std::min(y + h, height_); ++yy)
    std::fill(pixels_.begin() + yy * kWidth + std::max(x, 0),
              pixels_.begin() + yy * kWidth + std::min(x + w, kWidth), colour);
}

void StudyPanel::Text(int column, int row, const std::string& text, uint32_t colour) {
  const int y0 = kMargin + row * kGlyphHeight;
  // A row that does not fit whole is dropped, so the dots below need no check against the height.
  // Text too long for the panel is cut at kColumns.
  if (y0 + kGlyphHeight > height_) return;
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < kColumns; ++i) {
    const int x0 = kMargin + (column + static_cast<int>(i)) * kGlyphWidth;
    ForEachGlyphDot(static_cast<uint8_t>(text[i]), [&](int gx, int gy) {
      pixels_[static_cast<size_t>(y0 + gy) * kWidth + x0 + gx] = colour;
    });
  }
}

void StudyPanel::DrawGrid(int x0, int y0) {
  // The colour under the mouse wins over the last changed one; negative means no frame.
  const int focus = mouse_colour_ >= 0 ? mouse_colour_ : moment_.last_changed_colour;
  for (int i = 0; i < 256; ++i) {
    const int x = x0 + i % 16 * kCell, y = y0 + i / 16 * kCell;
    // One pixel less than the cell leaves a gap between colours.
    Fill(x, y, kCell - 1, kCell - 1, Argb(moment_.picture.palette[i]));
    // A colour the tick changed has a mark in its corner.
    if (moment_.has_previous && moment_.colour_changed[i]) {
      // White with a black centre shows up on both light and dark colours.
      Fill(x, y, 3, 3, 0xFFFFFFFFu);
      Fill(x + 1, y + 1, 1, 1, 0xFF000000u);
    }
  }
  if (focus >= 0) {
    const int x = x0 + focus % 16 * kCell, y = y0 + focus / 16 * kCell;
    // The frame lies in the gaps round the cell, at x - 1 and x + 11, so it hides no colour.
    Fill(x - 1, y - 1, kCell + 1, 1, 0xFFFFFFFFu);
    Fill(x - 1, y + kCell - 1, kCell + 1, 1, 0xFFFFFFFFu);
    Fill(x - 1, y - 1, 1, kCell + 1, 0xFFFFFFFFu);
    Fill(x + kCell - 1, y - 1, 1, kCell + 1, 0xFFFFFFFFu);
  }
}

std::string StudyPanel::PixelLine() const {
  // Tested first because the mouse position may date from an earlier graphics moment.
  if (moment_.picture.text) return "text mode: no pixels";
  if (mouse_px_ < 0) return "pixel: point at the picture";
  const uint8_t index =
      moment_.picture.pixels[static_cast<size_t>(mouse_py_) * kPictureWidth + mouse_px_];
  const Rgb6 c = moment_.picture.palette[index];
  std::string line =
      Format("pixel (%d, %d): index %u = [%u, %u, %u]", mouse_px_, mouse_py_, index, c.r, c.g, c.b);
  // An empty list means no record of writes, and must not be indexed.
  if (!moment_.written.empty() &&
      moment_.written[static_cast<size_t>(mouse_py_) * kPictureWidth + mouse_px_])
    line += ", written this tick";
  return line;
}

std::string StudyPanel::ColourLine() const {
  const bool hover = mouse_colour_ >= 0;
  // The same choice as in DrawGrid, so the line describes the framed cell.
  const int i = hover ? mouse_colour_ : moment_.last_changed_colour;
  if (i < 0) return "colour: point at the grid";
  const Rgb6 c = moment_.picture.palette[i];
  return Format("colour %d = [%u, %u, %u]%s", i, c.r, c.g, c.b,
                hover ? "" : " (the last this tick changed)");
}

// Returns the panel's own buffer, kWidth pixels a row, which the next call overwrites. Text drawn
// below the height is dropped, so a low window just shows less.
std::vector<uint32_t>& StudyPanel::Render(int h) {
  height_ = std::max(h, 0);
  pixels_.assign(static_cast<size_t>(kWidth) * height_, kBackground);
  dirty_ = false;
  const host::StudyMoment& m = moment_;
  // A negative tick means no moment has come yet, so none of its other data is drawn.
  if (m.tick < 0) {
    Text(0, 0, "Study: waiting for the first tick", kPlain);
    return pixels_;
  }
  DrawGrid(kMargin, kMargin);
  int row = 0;
  const int c = kBesideGrid;
  Text(c, row++, Format("tick %lld, %s", static_cast<long long>(m.tick), m.timeline.c_str()),
       kHeading);
  Text(c, row++, Format("mode %s (%02Xh)", m.mode_words.c_str(), m.mode), kPlain);
  Text(c, row++, m.tone_hz ? Format("speaker on, %u Hz", m.tone_hz) : std::string("speaker off"),
       kPlain);
  std::string keys = "keys waiting:";
  for (const std::string& key : m.keys) keys += " " + key;
  if (m.keys.empty()) keys += " none";
  Text(c, row++, keys, kPlain);
  ++row;
  Text(c, row++, PixelLine(), kPlain);
  Text(c, row++, ColourLine(), kPlain);
  ++row;
  if (m.has_previous) {
    int regs = 0, fields = 0, colours = 0;
    for (const auto& r : m.registers) regs += r.changed;
    for (const auto& f : m.program) fields += f.changed;
    for (bool b : m.colour_changed) colours += b;
    Text(c, row++,
         Format("since tick %lld: %d %s, %d colours, %d registers, %d fields",
                static_cast<long long>(m.tick - 1), m.pixels_written,
                m.picture.text ? "cells" : "pixels", colours, regs, fields),
         kChanged);
  } else {
    Text(c, row++, "since the tick before: not seen (step to see the changes)", kDim);
  }
  if (!m.picture.text)
    Text(c, row++, highlight_ ? "F3: the picture again" : "F3 (paused): the pixels this tick wrote",
         kDim);
  Text(c, row++, "F2 (paused): hide this panel", kDim);

  // Three columns of 40 characters.
  row = kGridRows + 1;
  Text(0, row++, "Registers (* changed this tick)", kHeading);
  // Rounded up so that three columns suffice: 61 registers give 21 rows, and number 45 lands in
  // column 2, row 3. With no registers this is 0, but then the loop that divides by it does not
  // run.
  const int reg_rows = (static_cast<int>(m.registers.size()) + 2) / 3;
  int index_in_group = 0;
  const char* group = nullptr;
  for (size_t i = 0; i < m.registers.size(); ++i) {
    const host::StudyRegister& r = m.registers[i];
    // Names are compared as text, not as pointers. Numbering restarts at each change of group, so
    // a group's registers have to be adjacent.
    if (!group || std::string(group) != r.group) {
      group = r.group;
      index_in_group = -1;  // the index register comes first
    }
    const bool indexed = std::string(r.group) != "dac" && std::string(r.group) != "status";
    // In an indexed group the first register gets blanks, and the following ones count 00, 01 and
    // on in hex.
    const std::string index =
        indexed && index_in_group >= 0 ? Format("%02X", index_in_group) : std::string("  ");
    ++index_in_group;
    // The name is padded and cut to 25 characters, which keeps the line at 37 with the star,
    // inside its column of 40.
    const std::string line = Format("%-4s %s %-25.25s %02X%s", ShortGroup(r.group), index.c_str(),
                                    r.name, r.value, r.changed ? "*" : "");
    Text(static_cast<int>(i) / reg_rows * 40, row + static_cast<int>(i) % reg_rows, line,
         r.changed ? kChanged : kPlain);
  }
  row += reg_rows + 1;
  Text(0, row++, "Program (* changed this tick)", kHeading);
  const int field_rows = (static_cast<int>(m.program.size()) + 2) / 3;
  for (size_t i = 0; i < m.program.size(); ++i) {
    const host::StudyField& f = m.program[i];
    const std::string value =
        f.flag ? (f.value ? "true" : "false") : std::to_string(static_cast<long long>(f.value));
    // At most 39 characters while the value fits in 11, enough for -2147483648.
    const std::string line =
        Format("%-26.26s %11s%s", f.name.c_str(), value.c_str(), f.changed ? "*" : "");
    Text(static_cast<int>(i) / field_rows * 40, row + static_cast<int>(i) % field_rows, line,
         f.changed ? kChanged : kPlain);
  }
  if (m.program.empty()) Text(0, row, "(the program names none)", kDim);
  return pixels_;
}

// Turns each pixel into a brightness level and picks the ramp by whether the tick wrote it. The
// result is a member that the next call overwrites.
const Picture& StudyPanel::Highlighted(const Picture& picture) {
  // Two ramps by brightness: 0..127 dim grey for what the tick left, 128..255
  // bright yellow to white for what it wrote.
  highlighted_ = picture;
  for (int i = 0; i < 128; ++i) {
    // Grey reaches only 20 of 63. In the bright ramp red and green stay at 63 while blue climbs
    // from 0 to 46.
    const auto v = static_cast<uint8_t>(i * 20 / 127);
    highlighted_.palette[i] = {v, v, v};
    const auto w = static_cast<uint8_t>(32 + i * 31 / 127);
    highlighted_.palette[128 + i] = {63, 63, static_cast<uint8_t>(w - 32 + i / 8)};
  }
  for (size_t p = 0; p < picture.pixels.size(); ++p) {
    const Rgb6 c = picture.palette[picture.pixels[p]];
    // The weights add up to 100, so white gives exactly 127 and the level stays within its ramp.
    // Pure red (63, 0, 0) gives 38, or 166 if written.
    const int level = (c.r * 30 + c.g * 59 + c.b * 11) * 127 / (63 * 100);
    // Pixels beyond the end of the list count as not written; with an empty list the whole picture
    // is dim.
    const bool wrote = p < moment_.written.size() && moment_.written[p];
    highlighted_.pixels[p] = static_cast<uint8_t>(wrote ? 128 + level : level);
  }
  return highlighted_;
}

}  // namespace demolib::detail
