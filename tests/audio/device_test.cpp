// SPDX-License-Identifier: MIT
// The sound device itself, through SDL's file-writing "disk" driver, which
// takes buffers at roughly (not exactly) real-time pace like a sound card.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "clicks.h"
#include "hosts/audio/speaker_render.h"
#include "run.h"
#include "run/host.h"

using audio_test::FindClicks;
using demolib::detail::kUnitsPerMs;
using demolib::detail::SpeakerRenderer;
using demolib::detail::Time;

namespace {

timespec g_start;

void SleepUntil(Time t) {
  const int64_t ns = t * 1'000'000 / kUnitsPerMs;
  timespec at = g_start;
  at.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
  at.tv_nsec += static_cast<long>(ns % 1'000'000'000);
  if (at.tv_nsec >= 1'000'000'000) {
    at.tv_nsec -= 1'000'000'000;
    ++at.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {}
}

}  // namespace

const demolib::host::Setup& TestSetup() {
  static const demolib::Options options;
  static const std::string program = "test";
  static const demolib::host::Setup setup{options, program, false};
  return setup;
}

TEST(DeviceAudio, ClicksReachTheDeviceWholeAndInOrder) {
  const auto dir = testing_support::FreshDir("device_audio");
  const auto raw = dir / "speaker.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  std::string why;
  auto audio = demolib::host::MakeDeviceAudio(TestSetup(), why);
  if (!audio) GTEST_SKIP() << "no disk audio driver: " << why;

  // Clicks 1 ms long, 9 ms apart, each stamped when it happens as the
  // program does; the run ends right after the last one, and its sound must
  // still come out.
  clock_gettime(CLOCK_MONOTONIC, &g_start);
  constexpr int kClicks = 40;
  Time t = 30 * kUnitsPerMs;
  for (int i = 0; i < kClicks; ++i, t += 9 * kUnitsPerMs) {
    SleepUntil(t);
    audio->Tone(t, 5000);
    SleepUntil(t + kUnitsPerMs);
    audio->Tone(t + kUnitsPerMs, 0);
  }
  audio->Finish(t);
  audio.reset();

  const std::string bytes = testing_support::ReadFile(raw);
  std::vector<int16_t> x(bytes.size() / 2);
  std::memcpy(x.data(), bytes.data(), x.size() * 2);
  const auto clicks = FindClicks(x, SpeakerRenderer::kAmplitude);
  ASSERT_EQ(clicks.size(), static_cast<size_t>(kClicks));
  for (size_t i = 0; i < clicks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(clicks[i].length, 48);
    EXPECT_NEAR(clicks[i].hz, 5000, 150);
    if (i > 0) {
      // 432 samples apart, but the driver's pace is rough and the stream may
      // be set back in line during a gap.
      const int64_t apart = clicks[i].start - clicks[i - 1].start;
      EXPECT_GE(apart, 48);
      EXPECT_LE(apart, 432 + 1200);
    }
  }
}

TEST(DeviceAudio, NoDeviceGivesAOneLineReason) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string why;
  EXPECT_FALSE(demolib::host::MakeDeviceAudio(TestSetup(), why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}
