// SPDX-License-Identifier: MIT
// An independent model of the blob program for the tests: positions straight
// from the frame number in 64-bit arithmetic, and pictures accumulated in
// plain integers, with no wrap-around and no clamping. Where the program's
// 8-bit stamps agree with it, no pixel ever wrapped or clamped.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "demolib/trig.h"

namespace blobmodel {

struct Path {
  int64_t phase0, step;
  int rx, ry, mx, my;
};

// Blobs 1..4 (entry 0 unused).
inline constexpr std::array<Path, 5> kPaths{{{0, 0, 0, 0, 0, 0},
                                             {0, 50000, 120, 80, 3, 4},
                                             {0, 35000, 100, 83, 5, 2},
                                             {50, 37444, 148, 91, 3, 7},
                                             {50, 50536, 132, 89, 3, 5}}};
inline constexpr int kTrail = 175;

struct Centre {
  int x, y;
  bool operator==(const Centre&) const = default;
};

// Quotient truncated toward zero, by magnitude.
inline int TruncDiv256(int v) { return v < 0 ? -((-v) >> 8) : v >> 8; }

// Where blob b stands in frame f (f may be 0 or negative: the path extended
// backwards, where the erasers of the first frames stand).
inline Centre CentreAt(int b, int64_t f) {
  const Path& p = kPaths[static_cast<size_t>(b)];
  constexpr int64_t kMod = int64_t{1} << 32;
  const int64_t phase = ((p.phase0 + f * p.step) % kMod + kMod) % kMod;
  const int n = static_cast<int>((phase / 65536) % 256);
  const int c = demolib::CosTab[static_cast<size_t>(n * p.mx % 256)];
  const int s = demolib::SinTab[static_cast<size_t>(n * p.my % 256)];
  return {160 + TruncDiv256(p.rx * c), 100 + TruncDiv256(p.ry * s)};
}

// The picture as plain integer sums, advanced one frame at a time: the sum
// of the adds that no eraser has met yet. key_frame 0: no key; otherwise the
// frame from which nothing is added. (The program's erasers also run in
// frame key_frame + 175, over the place of frame key_frame that was never
// added to; by then every pixel is 0 and the clamp keeps it so.)
class Picture {
 public:
  explicit Picture(int64_t key_frame) : key_frame_(key_frame), sums_(320 * 200, 0) {}

  void Frame() {
    ++frame_;
    for (int b = 1; b <= 4; ++b) {
      if (Adds(frame_)) Stamp(CentreAt(b, frame_), 3 * b);
      if (frame_ > kTrail && Adds(frame_ - kTrail)) Stamp(CentreAt(b, frame_ - kTrail), -3 * b);
    }
  }

  int64_t frame() const { return frame_; }
  int At(int x, int y) const { return sums_[static_cast<size_t>(y * 320 + x)]; }
  const std::vector<int>& sums() const { return sums_; }

 private:
  bool Adds(int64_t f) const { return key_frame_ == 0 || f < key_frame_; }

  void Stamp(Centre c, int amount) {
    for (int y = c.y - 9; y <= c.y + 9; ++y)
      for (int x = c.x - 9; x <= c.x + 9; ++x) sums_.at(static_cast<size_t>(y * 320 + x)) += amount;
  }

  int64_t key_frame_;
  int64_t frame_ = 0;
  std::vector<int> sums_;
};

}  // namespace blobmodel
