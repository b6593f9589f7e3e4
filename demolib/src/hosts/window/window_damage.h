// SPDX-License-Identifier: MIT
// What changed between the picture on the screen and the next one, in
// tiles of the source picture, and the rectangles that cover it: a window
// sends only those, and nothing when the picture has not changed.
#pragma once
#include <cstdint>
#include <vector>

#include "hosts/window/window_scale.h"
#include "picture/text_render.h"

namespace demolib::detail {

class Damage {
 public:
  // Tiles of tile_w x tile_h over a width x height picture, none marked.
  void Reset(int width, int height, int tile_w, int tile_h);
  void Clear();
  void Mark(int tx, int ty);
  void MarkAll();
  bool Marked(int tx, int ty) const { return marks_[static_cast<size_t>(ty * tiles_x_ + tx)] != 0; }
  bool RowMarked(int ty) const;
  bool Any() const { return marked_ > 0; }
  // The share of tiles marked, 0..1.
  double Share() const;
  int tiles_x() const { return tiles_x_; }
  int tiles_y() const { return tiles_y_; }
  int tile_w() const { return tile_w_; }
  int tile_h() const { return tile_h_; }

  // Source rectangles covering every marked tile and no other: runs of
  // marked tiles along a row of tiles, joined with equal runs below. More
  // than max_rects become one band per run of marked rows, then one
  // rectangle round all.
  void Rects(std::vector<Rect>& out, size_t max_rects) const;

 private:
  std::vector<Rect> TileRuns() const;
  std::vector<Rect> RowBands() const;

  int width_ = 0, height_ = 0, tile_w_ = 1, tile_h_ = 1, tiles_x_ = 0, tiles_y_ = 0;
  int marked_ = 0;
  std::vector<uint8_t> marks_;
};

// Marks the tiles of a width x height indexed picture where now (through
// the colours now_lut) shows any other colour than before (through
// before_lut). same_lut: the two tables are equal, indexes alone decide.
// Once more than stop_share of the tiles are marked, all are.
void DiffIndexed(const uint8_t* now, const uint32_t* now_lut, const uint8_t* before,
                 const uint32_t* before_lut, bool same_lut, int width, int height, Damage& damage,
                 double stop_share = 1.0);

// Marks the text cells (tiles of one cell) that show differently from the
// screen before: character or attribute changed, a blinking character
// across a change of the blink phase, the cursor come, gone or moved.
void DiffText(const Picture& now, bool cursor, bool blink, const Picture& before,
              bool before_cursor, bool before_blink, Damage& damage);

}  // namespace demolib::detail
