// SPDX-License-Identifier: MIT
#include "picture/screen43.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <numeric>

#include "picture/palette.h"
#include "picture/text_render.h"

namespace demolib::detail {
namespace {

// One axis of an area-weighted scale: output pixel o covers source pixels
// first[o] and first[o] + 1 with weights w0[o] and total - w0[o] (in units
// where the output pixel is `total` wide).
struct AxisWeights {
  std::vector<int> first, w0;
  int total = 1;
  bool whole = false;  // a whole factor: no mixing anywhere
};

AxisWeights Weights(int in, int out) {
  AxisWeights a;
  a.first.resize(out);
  a.w0.resize(out);
  // In units of 1/(in*out): output pixel o spans [o*in, (o+1)*in), source
  // pixel s spans [s*out, (s+1)*out). Upscaling, in <= out, so an output
  // pixel touches at most two source pixels.
  a.total = in;
  a.whole = out % in == 0;
  for (int o = 0; o < out; ++o) {
    const int64_t start = int64_t{o} * in;
    const int s = static_cast<int>(start / out);
    a.first[o] = s;
    const int64_t edge = int64_t{s + 1} * out;
    a.w0[o] = static_cast<int>(std::min<int64_t>(edge - start, in));
  }
  return a;
}

}  // namespace

PixelAspect PixelAspectOf(int width, int height) {
  // Pixel width 4/width, height 3/height of the screen's.
  const int w = 4 * height, h = 3 * width;
  const int g = std::gcd(w, h);
  return {w / g, h / g};
}

void PictureRgb(const Picture& picture, bool cursor_on, bool blink_on, int cell_width, Image& out) {
  out.channels = 3;
  if (picture.text) {
    out.width = kTextColumns * cell_width;
    out.height = kTextPixelHeight;
    std::vector<uint8_t> indexes(static_cast<size_t>(out.width) * out.height);
    RenderTextIndexed(picture, cursor_on, blink_on, cell_width, indexes.data());
    uint8_t colours[16][3];
    for (int i = 0; i < 16; ++i) TextColourRgb(i, colours[i][0], colours[i][1], colours[i][2]);
    out.bytes.resize(indexes.size() * 3);
    for (size_t i = 0; i < indexes.size(); ++i)
      std::memcpy(&out.bytes[i * 3], colours[indexes[i]], 3);
    return;
  }
  out.width = kPictureWidth;
  out.height = kPictureHeight;
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    const Rgb8 c = ToRgb8(picture.palette[i]);
    colours[i][0] = c.r;
    colours[i][1] = c.g;
    colours[i][2] = c.b;
  }
  out.bytes.resize(picture.pixels.size() * 3);
  for (size_t i = 0; i < picture.pixels.size(); ++i)
    std::memcpy(&out.bytes[i * 3], colours[picture.pixels[i]], 3);
}

void ScaleArea(const Image& in, int out_width, int out_height, Image& out) {
  const AxisWeights ax = Weights(in.width, out_width);
  const AxisWeights ay = Weights(in.height, out_height);
  const int c = in.channels;
  assert(c == 3 || (ax.whole && ay.whole));
  out.width = out_width;
  out.height = out_height;
  out.channels = c;
  out.bytes.resize(static_cast<size_t>(out_width) * out_height * c);
  // Rows first: each source row scaled in x once, then rows mixed in y.
  std::vector<uint8_t> row0(static_cast<size_t>(out_width) * c), row1(row0.size());
  const auto scale_row = [&](int y, std::vector<uint8_t>& dst) {
    const uint8_t* src = &in.bytes[static_cast<size_t>(y) * in.width * c];
    for (int o = 0; o < out_width; ++o) {
      const uint8_t* p = src + static_cast<ptrdiff_t>(ax.first[o]) * c;
      const int w0 = ax.w0[o];
      for (int k = 0; k < c; ++k) {
        if (w0 == ax.total) {
          dst[o * c + k] = p[k];
        } else {
          const int sum = p[k] * w0 + p[c + k] * (ax.total - w0);
          dst[o * c + k] = static_cast<uint8_t>((sum + ax.total / 2) / ax.total);
        }
      }
    }
  };
  int have0 = -1, have1 = -1;
  for (int o = 0; o < out_height; ++o) {
    const int y = ay.first[o];
    const int w0 = ay.w0[o];
    if (have0 != y) {
      if (have1 == y) {
        std::swap(row0, row1);
        have0 = y;
        have1 = -1;
      } else {
        scale_row(y, row0);
        have0 = y;
      }
    }
    uint8_t* dst = &out.bytes[static_cast<size_t>(o) * out_width * c];
    if (w0 == ay.total) {
      std::memcpy(dst, row0.data(), row0.size());
      continue;
    }
    if (have1 != y + 1) {
      scale_row(y + 1, row1);
      have1 = y + 1;
    }
    for (size_t i = 0; i < row0.size(); ++i) {
      const int sum = row0[i] * w0 + row1[i] * (ay.total - w0);
      dst[i] = static_cast<uint8_t>((sum + ay.total / 2) / ay.total);
    }
  }
}

}  // namespace demolib::detail
