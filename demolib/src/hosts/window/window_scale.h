// Where the picture goes in a window, and the nearest-neighbour expansion
// of an indexed picture into 32-bit window pixels.
#pragma once
#include <cstdint>
#include <vector>

namespace demolib::detail {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The screen area of a window of width x height: the largest rectangle of
// a VGA monitor's 4:3 shape (square_pixels: 320:200) that fits, centred,
// shrunk to a whole multiple of 320 pixels wide when one fits, so that mode
// 13h's pixels are all equally wide.
Rect ScreenArea(int width, int height, bool square_pixels);

// Where a source_w x source_h picture goes in that area: all of it, as a
// monitor stretches every mode over its screen; with square pixels the
// largest rectangle of the picture's own shape, centred.
Rect PictureRect(const Rect& area, int source_w, int source_h, bool square_pixels);

// The width of a text cell for a picture area: 9 dots (the VGA's 720-dot
// text lines) where the area is at least 720 wide, so every dot column of
// a cell gets a pixel, else 8 (640 dots), which narrower areas show with
// fewer columns dropped.
int TextCellWidth(int area_width);

// The default window: the largest whole multiple of 320x240 (square
// pixels: 320x200) that fits width x height, at least 1.
int DefaultScale(int width, int height, bool square_pixels);

// Expands an indexed source picture into dest (32-bit pixels, pitch in
// pixels) over rect, nearest neighbour: dest pixel i of a span shows source
// pixel ((2i + 1) * source) / (2 * span), the source pixel under its centre.
// Each source row is expanded once and copied for the lines that repeat it.
// rows, when given, marks the source rows to draw (the others are left).
class Expander {
 public:
  void Draw(const uint8_t* source, int source_w, int source_h, const uint32_t* lut, uint32_t* dest,
            int dest_pitch, const Rect& rect, const uint8_t* rows = nullptr);

  // The destination bands (full picture width) whose source rows are
  // marked in rows, for the last rect drawn.
  void Bands(const uint8_t* rows, std::vector<Rect>& out) const;

  static int SourceIndex(int i, int span, int source) {
    return static_cast<int>((2 * static_cast<int64_t>(i) + 1) * source /
                            (2 * static_cast<int64_t>(span)));
  }

 private:
  void Prepare(int source_w, int source_h, const Rect& rect);
  void ExpandRow(const uint8_t* in, const uint32_t* lut, uint32_t* out) const;
  int source_w_ = 0, source_h_ = 0;
  Rect rect_;
  std::vector<int> runs_;       // destination pixels per source pixel along a line
  int uniform_run_ = 0;         // the run when all are equal, else 0
  std::vector<int> ys_;         // source row of each destination line
  std::vector<uint32_t> line_;  // the current source row, expanded
};

}  // namespace demolib::detail
