// SPDX-License-Identifier: MIT
// The picture in the 4:3 shape of a VGA monitor: the pixel aspect that
// shows a raster at 4:3, the raster as RGB, and the area-weighted scaling
// that stretches it to a 4:3 size with square pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "hardware/hardware.h"

namespace demolib::detail {

// Every 4:3 picture is 1600x1200: 320x200 (and the 80x50 block mode, drawn
// as 4x4 blocks in it) is then exactly 5x6 per pixel. No small 4:3 size is a
// whole multiple of 720x400 text (the smallest is 14400x10800), so text is
// stretched 3x in height and 20/9 in width with area weighting.
inline constexpr int k43Width = 1600;
inline constexpr int k43Height = 1200;

// A pixel's width : height when a width x height raster fills a 4:3 screen
// (320x200 and 640x400: 5:6, 720x400: 20:27), in lowest terms.
struct PixelAspect {
  int width, height;
};
PixelAspect PixelAspectOf(int width, int height);

// An image of 3-byte RGB pixels, or of 1-byte palette indexes.
struct Image {
  int width = 0, height = 0;
  int channels = 3;
  std::vector<uint8_t> bytes;
};

// The picture as RGB: graphics 320x200, text 80 cells of cell_width (9 or
// 8) by 25 rows of 16. cursor_on and blink_on as in RenderText.
void PictureRgb(const Picture& picture, bool cursor_on, bool blink_on, int cell_width, Image& out);

// Scales to out_width x out_height: each output pixel is the mean of the
// source area it covers. An axis scaled by a whole factor is plain
// repetition; otherwise only the pixels that straddle a source pixel's edge
// mix two colours, so the picture stays sharp. Palette images (1 channel)
// take whole factors only.
void ScaleArea(const Image& in, int out_width, int out_height, Image& out);

}  // namespace demolib::detail
