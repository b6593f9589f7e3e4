// SPDX-License-Identifier: MIT
// The window's painter with the status over its pictures, in SDL's dummy
// video driver (a window surface in memory): the boxes darken and cover
// only their own pixels, pictures drawn in part under them keep them, and
// the picture comes back whole when they go, with no new picture (as
// during a seek) or with one.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hosts/shared/host_status.h"
#include "hosts/window/window_overlay.h"
#include "hosts/window/window_paint.h"

namespace {

using namespace demolib::detail;
using demolib::host::StatusSpans;
using demolib::host::TimelineStatus;

class Painted : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    window_ = SDL_CreateWindow("overlay", 0, 0, 640, 480, 0);
    reference_window_ = SDL_CreateWindow("reference", 0, 0, 640, 480, 0);
    ASSERT_TRUE(window_ && reference_window_) << SDL_GetError();
    painter_ = std::make_unique<WindowPainter>(window_, nullptr, false, Scaling::Sharp);
    reference_ = std::make_unique<WindowPainter>(reference_window_, nullptr, false, Scaling::Sharp);
    painter_->SetOverlay(&overlay_);
    picture_.text = false;
    for (int i = 0; i < 256; ++i)
      picture_.palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i >> 2),
                                                  static_cast<uint8_t>(63 - (i >> 2)),
                                                  static_cast<uint8_t>(i & 63)};
    for (size_t i = 0; i < picture_.pixels.size(); ++i)
      picture_.pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
  }
  void TearDown() override {
    painter_.reset();
    reference_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (reference_window_) SDL_DestroyWindow(reference_window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  static std::vector<uint32_t> Pixels(SDL_Window* window) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    std::vector<uint32_t> out(static_cast<size_t>(s->w * s->h));
    for (int y = 0; y < s->h; ++y)
      std::memcpy(&out[static_cast<size_t>(y * s->w)],
                  static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch,
                  static_cast<size_t>(s->w) * 4);
    return out;
  }
  // The reference painter's drawing of the picture: what the window shows
  // without an overlay.
  std::vector<uint32_t> Reference(const Picture& p) {
    reference_->Invalidate();
    reference_->Show(p, 0);
    return Pixels(reference_window_);
  }
  // Every pixel is the reference's, but in the boxes, where the shade
  // darkens it and the inks cover it.
  void ExpectPictureUnderBoxes(const std::vector<uint32_t>& reference) {
    const std::vector<uint32_t> got = Pixels(window_);
    const std::vector<OverlayBox>& boxes = overlay_.Layout(Rect{0, 0, 640, 480});
    SDL_PixelFormat* format = SDL_GetWindowSurface(window_)->format;
    long wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const size_t i = static_cast<size_t>(y * 640 + x);
        uint32_t want = reference[i];
        for (const OverlayBox& b : boxes) {
          if (x < b.rect.x || y < b.rect.y || x >= b.rect.x + b.rect.w || y >= b.rect.y + b.rect.h)
            continue;
          const uint8_t ink = b.inks[static_cast<size_t>((y - b.rect.y) * b.rect.w + x - b.rect.x)];
          if (ink == kInkShade)
            want = MixPixels(0, want, kShadeKeep);
          else if (ink != kInkClear)
            want = SDL_MapRGB(format, static_cast<uint8_t>(kInkRgb[ink] >> 16),
                              static_cast<uint8_t>(kInkRgb[ink] >> 8),
                              static_cast<uint8_t>(kInkRgb[ink]));
        }
        if (got[i] != want && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got[i] << ", expected "
                        << want;
      }
    EXPECT_EQ(wrong, 0);
  }

  SDL_Window* window_ = nullptr;
  SDL_Window* reference_window_ = nullptr;
  std::unique_ptr<WindowPainter> painter_, reference_;
  WindowOverlay overlay_;
  Picture picture_;
};

TEST_F(Painted, BoxesOverThePictureOnlyAndThePictureBackWhenTheyGo) {
  ASSERT_TRUE(painter_->Show(picture_, 0));
  const std::vector<uint32_t> plain = Reference(picture_);
  EXPECT_EQ(Pixels(window_), plain) << "nothing to show: the picture alone";
  EXPECT_FALSE(painter_->Show(picture_, 1)) << "the same picture again: nothing drawn";

  // The status, with no new picture (a seek's progress).
  TimelineStatus status;
  status.state = TimelineStatus::State::Seeking;
  status.seek_from = 0;
  status.seek_target = 1000;
  status.seek_reached = 250;
  overlay_.Set(StatusSpans(status, 0), false);
  painter_->Refresh();
  ExpectPictureUnderBoxes(plain);
  // Its progress: the box grows or shrinks, the picture stays right.
  status.seek_reached = 1000;
  overlay_.Set(StatusSpans(status, 0), false);
  painter_->Refresh();
  ExpectPictureUnderBoxes(plain);

  // A picture changed in a band across the box: drawn in part, the box
  // stays over it.
  Picture changed = picture_;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) changed.pixels[static_cast<size_t>(y * 320 + x)] ^= 0x55;
  ASSERT_TRUE(painter_->Show(changed, 2));
  ExpectPictureUnderBoxes(Reference(changed));

  // The help instead: the corner's box goes, the middle's comes.
  status.state = TimelineStatus::State::Paused;
  overlay_.Set(StatusSpans(status, 2), true);
  ASSERT_TRUE(painter_->Show(changed, 2)) << "the overlay changed: drawn";
  ExpectPictureUnderBoxes(Reference(changed));

  // Nothing to show again: the picture whole, as without an overlay.
  overlay_.Set({}, false);
  painter_->Refresh();
  EXPECT_EQ(Pixels(window_), Reference(changed));
}

}  // namespace
