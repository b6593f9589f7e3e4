// SPDX-License-Identifier: MIT
// A whole program's sound, written headless to a WAV file and analysed from
// the samples: pointcloud's end screen clicks once per letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "clicks.h"
#include "hosts/audio/speaker_render.h"
#include "machine/machine.h"
#include "run.h"
#include "wav.h"

using namespace testing_support;
using audio_test::FindClicks;
using audio_test::ReadWav;
using demolib::detail::kUnitsPerMs;
using demolib::detail::kUnitsPerTick;
using demolib::detail::SampleAt;
using demolib::detail::Time;

namespace {

const std::string kBinary = DEMOS_BINARY_DIR "/pointcloud/pointcloud";
const std::string kData = DEMOS_SOURCE_DIR "/data";

// The letters of each line of pointcloud's end screen, in order.
constexpr int kLineLengths[] = {18, 7, 30, 64, 66, 62, 63, 64, 55, 61, 21, 63, 68};

// When letter k (from 0) starts its click. With the key at tick 10 the frame
// loop ends at tick 10; under the virtual clock only the 1 ms clicks and the
// 500 ms pause after the first line take time, so every click starts when
// the one before it ended.
Time ClickTime(int k) {
  const Time start = 10 * kUnitsPerTick;
  return start + k * kUnitsPerMs + (k >= kLineLengths[0] ? 500 * kUnitsPerMs : 0);
}

// A directory of its own with the point files, for one run.
std::filesystem::path RunDir(const std::string& name) {
  const auto dir = FreshDir(name);
  for (const char* file : {"POINTS1.DAT", "points2.dat"})
    std::filesystem::copy_file(std::filesystem::path(kData) / file, dir / file);
  return dir;
}

ChildResult RunEndScreen(const std::filesystem::path& dir, const std::string& wav) {
  return RunChild(kBinary, {"--display=none", "--keys=10:a", "--audio-out=" + wav}, dir);
}

}  // namespace

TEST(ProgramSound, PointcloudEndScreenClicksOncePerLetterAtItsTime) {
  const auto dir = RunDir("end_screen_sound");
  const ChildResult run = RunEndScreen(dir, "end.wav");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto wav = ReadWav(dir / "end.wav");
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.rate, 48000);
  EXPECT_EQ(wav.channels, 1);
  // A plain PCM WAV (format tag 1), the run being far below 4 GiB, which
  // Python's own wave module reads too.
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(testing_support::ReadFile(dir / "end.wav").substr(0, 4), "RIFF");
  const ChildResult python = testing_support::RunChild(
      "/usr/bin/env",
      {"python3", "-c",
       "import sys, wave\nw = wave.open(sys.argv[1])\n"
       "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())",
       (dir / "end.wav").string()},
      dir);
  EXPECT_EQ(python.out, "1 2 48000 " + std::to_string(wav.samples.size()) + "\n") << python.err;

  const int letters = std::accumulate(std::begin(kLineLengths), std::end(kLineLengths), 0);
  // From time 0 to the exit, which follows the last click at once (the final
  // key read gets Enter at once).
  EXPECT_EQ(static_cast<int64_t>(wav.samples.size()), SampleAt(ClickTime(letters)));

  const int full = std::abs(
      int{*std::max_element(wav.samples.begin(), wav.samples.end(),
                            [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); })});
  EXPECT_GT(full, 32767 / 10) << "clearly audible";
  EXPECT_LT(full, 32767 / 2) << "not at full blast";

  const auto clicks = FindClicks(wav.samples, full);
  ASSERT_EQ(static_cast<int>(clicks.size()), letters);
  for (int k = 0; k < letters; ++k) {
    SCOPED_TRACE("click " + std::to_string(k));
    const auto& c = clicks[static_cast<size_t>(k)];
    EXPECT_NEAR(c.start, SampleAt(ClickTime(k)), 2);
    EXPECT_NEAR(c.length, 48, 2) << "1 ms";
    EXPECT_NEAR(c.hz, 5000, 150);
  }
  // Silence before the first click, through the pause and at no other time.
  const auto silent = [&](int64_t a, int64_t b) {
    return std::all_of(wav.samples.begin() + a, wav.samples.begin() + b,
                       [](int16_t s) { return s == 0; });
  };
  EXPECT_TRUE(silent(0, SampleAt(ClickTime(0))));
  EXPECT_TRUE(silent(SampleAt(ClickTime(0) + kLineLengths[0] * kUnitsPerMs),
                     SampleAt(ClickTime(kLineLengths[0]))));
}

TEST(ProgramSound, HeadlessSoundFileIsTheSameEveryRun) {
  const auto dir = RunDir("reproducible_sound");
  ASSERT_EQ(RunEndScreen(dir, "a.wav").exit_code, 0);
  ASSERT_EQ(RunEndScreen(dir, "b.wav").exit_code, 0);
  const std::string a = ReadFile(dir / "a.wav");
  EXPECT_GT(a.size(), 44u);
  EXPECT_TRUE(a == ReadFile(dir / "b.wav"));
}

TEST(ProgramSound, UnwritableSoundFileStopsTheRunWithOneLine) {
  const auto dir = RunDir("unwritable_sound");
  const ChildResult run =
      RunChild(kBinary, {"--display=none", "--keys=1:a", "--audio-out=missing/x.wav"}, dir);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}
