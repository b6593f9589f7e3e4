// SPDX-License-Identifier: MIT
#include "hosts/window/window_damage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace demolib::detail {

// Keeps one byte per tile plus a running count of the marked ones, and turns the marks into
// rectangles in source pixels. Reset sizes the grid and comes first: the two diff functions at the
// end take the grid as it stands and add marks to it without clearing older ones. Rects then reads
// the marks, trying exact runs, then row bands, then a single box. Mark does no bounds check, so
// callers keep tile coordinates inside the grid.
void Damage::Reset(int width, int height, int tile_w, int tile_h) {
  if (width == width_ && height == height_ && tile_w == tile_w_ && tile_h == tile_h_) {
    if (marked_ > 0) Clear();
    return;
  }
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  tile_w_ = std::max(tile_w, 1);
  tile_h_ = std::max(tile_h, 1);
  // Rounds up so that a partial tile at the edge counts: width 321 with 16-wide tiles gives 336 /
  // 16 = 21.
  tiles_x_ = (width_ + tile_w_ - 1) / tile_w_;
  tiles_y_ = (height_ + tile_h_ - 1) / tile_h_;
  marks_.assign(static_cast<size_t>(tiles_x_) * tiles_y_, 0);
  marked_ = 0;
}

void Damage::Clear() {
  std::fill(marks_.begin(), marks_.end(), 0);
  marked_ = 0;
}

void Damage::Mark(int tx, int ty) {
  uint8_t& m = marks_[static_cast<size_t>(ty * tiles_x_ + tx)];
  // Counts a tile on its first mark only; Any and Share rely on marked_ matching the nonzero
  // bytes.
  marked_ += m == 0;
  m = 1;
}

void Damage::MarkAll() {
  std::fill(marks_.begin(), marks_.end(), 1);
  marked_ = static_cast<int>(marks_.size());
}

bool Damage::RowMarked(int ty) const {
  const uint8_t* row = &marks_[static_cast<size_t>(ty * tiles_x_)];
  return std::any_of(row, row + tiles_x_, [](uint8_t m) { return m != 0; });
}

double Damage::Share() const {
  return marks_.empty() ? 0 : static_cast<double>(marked_) / static_cast<double>(marks_.size());
}

// Runs of marked tiles along each row of tiles, joined with equal runs in
// the row below.
std::vector<Rect> Damage::TileRuns() const {
  std::vector<Rect> tiles;
  size_t open_from = 0;  // open rectangles, those that reach the row above
  for (int ty = 0; ty < tiles_y_; ++ty) {
    // Entries from here on belong to this row, so a run is compared only with rectangles from rows
    // above.
    const size_t row_start = tiles.size();
    for (int tx = 0; tx < tiles_x_;) {
      if (!Marked(tx, ty)) {
        ++tx;
        continue;
      }
      const int from = tx;
      while (tx < tiles_x_ && Marked(tx, ty)) ++tx;
      bool joined = false;
      for (size_t i = open_from; i < row_start; ++i) {
        Rect& r = tiles[i];
        // Joins only on the same left edge and width. Columns 2 to 4 marked in rows 0 and 1 give
        // {2, 0, 3, 2}; a run of 2 to 5 in row 1 starts a new rectangle.
        if (r.x == from && r.w == tx - from && r.y + r.h == ty) {
          ++r.h;
          joined = true;
          break;
        }
      }
      if (!joined) tiles.push_back({from, ty, tx - from, 1});
    }
    // What did not reach this row is closed; keep the open ones together.
    const auto open = tiles.begin() + static_cast<ptrdiff_t>(open_from);
    // A rectangle that took in this row now ends at ty + 1; one ending at ty or above can no
    // longer grow and moves out of the searched range.
    const auto closed_end =
        std::stable_partition(open, tiles.end(), [ty](const Rect& r) { return r.y + r.h <= ty; });
    open_from = static_cast<size_t>(closed_end - tiles.begin());
  }
  return tiles;
}

// One band per run of rows with marked tiles, as wide as their marks.
std::vector<Rect> Damage::RowBands() const {
  std::vector<Rect> bands;
  for (int ty = 0; ty < tiles_y_; ++ty) {
    int lo = tiles_x_, hi = -1;
    for (int tx = 0; tx < tiles_x_; ++tx)
      if (Marked(tx, ty)) lo = std::min(lo, tx), hi = std::max(hi, tx);
    if (hi < 0) continue;
    if (!bands.empty() && bands.back().y + bands.back().h == ty) {
      Rect& r = bands.back();
      // Taken before r.x moves, since r.w counts from the old left edge. Columns 1 to 2 above 4 to
      // 5 become x 1, width 5, unmarked column 3 included.
      const int right = std::max(r.x + r.w, hi + 1);
      r.x = std::min(r.x, lo);
      r.w = right - r.x;
      ++r.h;
    } else {
      bands.push_back({lo, ty, hi - lo + 1, 1});
    }
  }
  return bands;
}

void Damage::Rects(std::vector<Rect>& out, size_t max_rects) const {
  out.clear();
  if (!Any()) return;
  std::vector<Rect> tiles = TileRuns();
  if (tiles.size() > max_rects) tiles = RowBands();
  if (tiles.size() > max_rects) {
    Rect all = tiles.front();
    for (const Rect& r : tiles) {
      const int right = std::max(all.x + all.w, r.x + r.w);
      all.x = std::min(all.x, r.x);
      all.w = right - all.x;
    }
    // Bands run top to bottom, so the first gives the top and the last the bottom.
    all.h = tiles.back().y + tiles.back().h - all.y;
    tiles.assign(1, all);
  }
  for (const Rect& t : tiles) {
    const int x = t.x * tile_w_, y = t.y * tile_h_;
    // Clips edge tiles to the picture: at width 321, tile 20 starts at 320 and is 1 wide.
    out.push_back({x, y, std::min((t.x + t.w) * tile_w_, width_) - x,
                   std::min((t.y + t.h) * tile_h_, height_) - y});
  }
}

void DiffIndexed(const uint8_t* now, const uint32_t* now_lut, const uint8_t* before,
                 const uint32_t* before_lut, bool same_lut, int width, int height, Damage& damage,
                 double stop_share) {
  const int tw = damage.tile_w(), th = damage.tile_h();
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = now + static_cast<ptrdiff_t>(y) * width;
    const uint8_t* b = before + static_cast<ptrdiff_t>(y) * width;
    // With differing tables, equal indexes may still show different colours, so no row can be
    // skipped here.
    if (same_lut && std::memcmp(a, b, static_cast<size_t>(width)) == 0) continue;
    const int ty = y / th;
    for (int tx = 0; tx < damage.tiles_x(); ++tx) {
      // One differing row is enough for a tile; its later rows need no comparison.
      if (damage.Marked(tx, ty)) continue;
      const int x0 = tx * tw, x1 = std::min(x0 + tw, width);
      bool changed = false;
      if (same_lut) {
        changed = std::memcmp(a + x0, b + x0, static_cast<size_t>(x1 - x0)) != 0;
      } else {
        // Compares the looked-up colours, so different indexes showing the same colour leave the
        // tile unmarked.
        for (int x = x0; x < x1 && !changed; ++x) changed = now_lut[a[x]] != before_lut[b[x]];
      }
      if (changed) damage.Mark(tx, ty);
    }
    // Past this share the whole picture is drawn anyway.
    if (damage.Share() > stop_share) {
      // The test is strict, so a stop_share of 1.0 never gets here.
      damage.MarkAll();
      return;
    }
  }
}

void DiffText(const Picture& now, bool cursor, bool blink, const Picture& before,
              bool before_cursor, bool before_blink, Damage& damage) {
  for (int cy = 0; cy < kTextRows; ++cy) {
    const uint16_t* a = &now.cells[static_cast<size_t>(cy * kTextColumns)];
    const uint16_t* b = &before.cells[static_cast<size_t>(cy * kTextColumns)];
    const bool same_row = std::memcmp(a, b, kTextColumns * sizeof(uint16_t)) == 0;
    // Equal cells can still look different when the blink phase flips, so such a row is searched
    // for blinking cells.
    if (same_row && blink == before_blink) continue;
    for (int cx = 0; cx < kTextColumns; ++cx)
      if (a[cx] != b[cx] || (blink != before_blink && ((a[cx] | b[cx]) & 0x8000)))
        damage.Mark(cx, cy);
  }
  const bool moved = now.cursor_x != before.cursor_x || now.cursor_y != before.cursor_y;
  // A move matters only if the cursor is shown in at least one of the pictures.
  if (cursor != before_cursor || (moved && (cursor || before_cursor))) {
    // Drops a hidden cursor or one outside the text screen, which Mark would not catch.
    auto mark = [&](int x, int y, bool shown) {
      if (shown && x >= 0 && x < kTextColumns && y >= 0 && y < kTextRows) damage.Mark(x, y);
    };
    mark(now.cursor_x, now.cursor_y, cursor);
    // The old cell needs redrawing too, or the cursor would stay visible there.
    mark(before.cursor_x, before.cursor_y, before_cursor);
  }
}

}  // namespace demolib::detail
