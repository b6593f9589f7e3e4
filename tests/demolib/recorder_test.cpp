// SPDX-License-Identifier: MIT
// A recorder beside the display is shown every tick's finished picture,
// in order, also where the virtual clock jumps over ticks nobody watches.
#include <gtest/gtest.h>

#include <vector>

#include "demolib/sound.h"
#include "demolib/vga.h"
#include "run.h"
#include "run/state.h"

using namespace demolib;

namespace {

struct Shown {
  int64_t tick;
  uint8_t pixel;  // FrameBuffer[0] as the picture shows it
  bool text;
};
std::vector<Shown> g_shown;

class Recorder final : public host::PictureSink {
 public:
  void Show(const host::Picture& picture, int64_t tick) override {
    g_shown.push_back({tick, picture.pixels[0], picture.text});
  }
};

}  // namespace

TEST(Recorder, GetsEveryTicksPictureInOrder) {
  g_shown.clear();
  testing_support::RunBody({}, [] {
    detail::R().out.recorders.push_back(std::make_unique<Recorder>());
    SetVideoMode(0x13);
    for (uint8_t frame = 1; frame <= 3; ++frame) {
      PutPixel(0, 0, frame);
      WaitRetrace();
    }
    Delay(100);  // seven ticks with nothing drawn
  });
  ASSERT_EQ(g_shown.size(), 10u);
  for (size_t i = 0; i < g_shown.size(); ++i) {
    EXPECT_EQ(g_shown[i].tick, static_cast<int64_t>(i + 1));
    EXPECT_FALSE(g_shown[i].text);
    // The picture of tick n shows what was drawn before it.
    EXPECT_EQ(g_shown[i].pixel, std::min<size_t>(i + 1, 3)) << "tick " << i + 1;
  }
}
