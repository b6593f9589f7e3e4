// SPDX-License-Identifier: MIT
// Where the picture goes in a window, and its scaling into 32-bit window
// pixels.
//
// Sharp scaling (the default) enlarges by the whole factor at or above the
// target size with nearest neighbour, then filters that down to the target
// linearly: every source pixel comes out the same size, and only the seams
// between two source pixels are blended. Along each axis an output pixel
// therefore mixes at most two neighbouring source pixels, with a weight
// that depends only on its position: both are computed once per size. At
// a whole factor the sharp picture is exactly the nearest-neighbour one.
// Integer scaling shows each source pixel as a whole block of pixels,
// nearest neighbour, at the largest whole factors that fit.
#pragma once
#include <cstdint>
#include <vector>

namespace demolib::detail {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool Empty() const { return w <= 0 || h <= 0; }
};

enum class Scaling { Sharp, Integer };

// The screen area of a window of width x height: the largest rectangle of
// a VGA monitor's 4:3 shape (square_pixels: 320:200) that fits, centred.
Rect ScreenArea(int width, int height, bool square_pixels);

// Where a source_w x source_h picture goes in that area. Sharp: all of it,
// as a monitor stretches every mode over its screen; with square pixels the
// largest rectangle of the picture's own shape, centred. Integer: the
// largest whole multiple of the picture along each axis that fits in that
// rectangle (at least the rectangle itself where the picture is larger),
// centred.
Rect PictureRect(const Rect& area, int source_w, int source_h, bool square_pixels, Scaling scaling);

// The default window: the largest whole multiple of 320x240 (square
// pixels: 320x200) that fits width x height, at least 1.
int DefaultScale(int width, int height, bool square_pixels);

// The whole factor at or above span / source: the size of the nearest-
// neighbour enlargement that sharp scaling filters down from.
int SharpFactor(int source, int span);

// One output pixel of an axis: source pixel `source`, mixed with the next
// one by weight/256 (0: that source pixel alone).
struct Tap {
  int source = 0;
  int weight = 0;
  bool operator==(const Tap&) const = default;
};

// The taps of every output pixel of an axis of `span` pixels showing
// `source` pixels. Sharp: the linear filter's sample at each output pixel's
// centre in the enlargement, clamped at the edges. Integer: the source
// pixel under the output pixel's centre.
std::vector<Tap> AxisTaps(int source, int span, Scaling scaling);

// Scales an indexed source picture into 32-bit window pixels (8 bits a
// channel, in any byte order: blending works channel by channel) through a
// colour table.
class Scaler {
 public:
  // Maps a source_w x source_h picture onto rect; cheap when unchanged.
  void Prepare(int source_w, int source_h, const Rect& rect, Scaling scaling);

  // Draws the part of the picture inside region (window coordinates,
  // clipped to the picture's rect). dest_pitch is in pixels.
  void Draw(const uint8_t* source, const uint32_t* lut, uint32_t* dest, int dest_pitch,
            const Rect& region);

  // The window pixels whose colour depends on any source pixel of
  // source_rect (source coordinates): what to draw again when it changed.
  Rect Reach(const Rect& source_rect) const;

  const Rect& rect() const { return rect_; }

 private:
  struct Segment {  // a run of output pixels along a line
    int x;          // first output pixel, relative to the rect
    int count;      // output pixels
    int source;
    int weight;  // 0: count copies of source; else one pixel mixing source and source + 1
  };
  struct Axis {
    std::vector<Tap> taps;
    std::vector<int> first,
        last;  // per source pixel: the outputs that read it (last < first: none)
  };
  void BuildAxis(Axis& axis, int source, int span) const;
  void ExpandRow(const uint8_t* row, const uint32_t* lut, int x0, int x1, uint32_t* out) const;
  const uint32_t* Line(const uint8_t* source, const uint32_t* lut, int row, int x0, int x1);

  int source_w_ = 0, source_h_ = 0;
  Rect rect_;
  Scaling scaling_ = Scaling::Sharp;
  Axis columns_, rows_;
  std::vector<Segment> segments_;
  int uniform_run_ = 0;  // the run when every output pixel is a copy and all runs are equal
  // The last two source rows expanded (for the lines that blend two rows).
  struct Cached {
    int row = -1, x0 = 0, x1 = 0;
    std::vector<uint32_t> pixels;
  };
  Cached cache_[2];
  int last_slot_ = 0;
  std::vector<uint32_t> blend_;
  std::vector<uint32_t> mixed_;  // two rows' pixels mixed, before enlarging
};

// Mixes two 32-bit pixels channel by channel: (a * (256 - weight) + b *
// weight) >> 8 in each of the four bytes.
inline uint32_t MixPixels(uint32_t a, uint32_t b, int weight) {
  const uint32_t w = static_cast<uint32_t>(weight), iw = 256 - w;
  const uint32_t rb = (((a & 0xFF00FFu) * iw + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const uint32_t ag = (((a >> 8) & 0xFF00FFu) * iw + ((b >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace demolib::detail
