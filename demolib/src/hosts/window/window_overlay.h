// SPDX-License-Identifier: MIT
// The window's status line and key help, drawn over the picture on the
// screen only (the run's shots and recordings never see them): boxes of
// text in the 8x16 text font, each pixel a shade over the picture or a
// colour, scaled by a whole factor with the window.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "hosts/shared/host_status.h"
#include "hosts/window/window_scale.h"

namespace demolib::detail {

// What a box's pixel shows.
enum OverlayInk : uint8_t {
  kInkClear,  // the picture itself (outside the box's rounded corners)
  kInkShade,  // the picture darkened, under the text
  kInkPlain,
  kInkState,  // paused, seeking
  kInkRecording,
  kInkNote,
  kInkKey,   // the help's keys
  kInkEdge,  // the box's edge, which shows it over black too
  kInkCount
};
// The inks' colours, 0xRRGGBB (clear and shade: unused).
extern const std::array<uint32_t, kInkCount> kInkRgb;
// The shade keeps this much of the picture, of 256.
inline constexpr int kShadeKeep = 72;

struct OverlayBox {
  Rect rect;                  // window pixels, inside the picture's rect
  std::vector<uint8_t> inks;  // rect.w x rect.h OverlayInk
};

class WindowOverlay {
 public:
  // What to show: the status line (empty: none), and the key help or not.
  void Set(const std::vector<host::StatusSpan>& status, bool help);
  bool Empty() const { return status_.empty() && !help_; }
  // The boxes over a picture at rect, laid out again when what they show
  // or the rect has changed.
  const std::vector<OverlayBox>& Layout(const Rect& picture);
  // Changes whenever the boxes change, in what or where.
  uint64_t generation() const { return generation_; }

 private:
  std::vector<host::StatusSpan> status_;
  bool help_ = false;
  Rect laid_for_;
  bool laid_ = false;
  std::vector<OverlayBox> boxes_;
  uint64_t generation_ = 0;
};

// The factor the text is drawn at over a picture of that size.
int OverlayScale(const Rect& picture);

// Draws a box into 32-bit window pixels (8 bits a channel, any order) inside
// clip: the shade darkens what is there, a colour (ink_pixels: the inks in
// the window's format) covers it. dest_pitch is in pixels.
void BlendBox(const OverlayBox& box, const Rect& clip, const uint32_t* ink_pixels, uint32_t* dest,
              int dest_pitch);

// A box as ARGB8888 pixels, for a texture blended over the picture.
void BoxArgb(const OverlayBox& box, std::vector<uint32_t>& out);

// Where two rectangles overlap (empty: nowhere).
Rect Intersect(const Rect& a, const Rect& b);

}  // namespace demolib::detail
