// SPDX-License-Identifier: MIT
// The blob program as a whole: the key timeline, the picture frame by frame
// against the model, long runs ending all black, and the built program run
// headless with its shots and end screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "demolib/vga.h"
#include "glowblobs.h"
#include "model.h"
#include "run.h"

using demolib::FrameBuffer;
using glowblobs::G;
using testing_support::RunBody;

namespace {

// What a run in this process saw; filled by the bodies below.
struct Observed {
  int64_t frames = 0;
  int64_t mismatched_frames = 0;
  int64_t first_mismatch = 0;
  int64_t model_out_of_range = 0;
  int max_value = 0;
  int64_t track_until = 0;  // the max is taken over frames 1..track_until
  bool all_black = false;
  int32_t key_frame = 0, frame_count = 0;
} g_obs;

int64_t g_model_key_frame = 0;

bool AllBlack() {
  return std::all_of(FrameBuffer.begin(), FrameBuffer.end(), [](uint8_t v) { return v == 0; });
}

void Finish() {
  g_obs.all_black = AllBlack();
  g_obs.key_frame = G.KeyFrame;
  g_obs.frame_count = G.FrameCount;
  glowblobs::Ending();
}

// The program's own steps, with the whole buffer compared to the model after
// every frame.
void CompareBody() {
  blobmodel::Picture model(g_model_key_frame);
  glowblobs::StartUp();
  bool done = false;
  while (!done) {
    done = glowblobs::RunFrame();
    model.Frame();
    ++g_obs.frames;
    bool same = std::none_of(FrameBuffer.begin() + 64000, FrameBuffer.end(),
                             [](uint8_t v) { return v != 0; });
    for (size_t i = 0; i < 64000; ++i) {
      const int v = model.sums()[i];
      if (v < 0 || v > 255) ++g_obs.model_out_of_range;
      if (FrameBuffer[i] != v) same = false;
    }
    if (!same && g_obs.mismatched_frames++ == 0) g_obs.first_mismatch = model.frame();
  }
  Finish();
}

// The highest value under the add stamps after each frame up to
// track_until: only pixels under an add can have risen.
void TrackBody() {
  glowblobs::StartUp();
  bool done = false;
  while (!done) {
    done = glowblobs::RunFrame();
    if (G.FrameCount > g_obs.track_until) continue;
    for (int b = 1; b <= 4; ++b) {
      const auto& B = G.Blobs[b];
      for (int y = B.Y - 9; y <= B.Y + 9; ++y)
        for (int x = B.X - 9; x <= B.X + 9; ++x)
          g_obs.max_value =
              std::max<int>(g_obs.max_value, FrameBuffer[static_cast<size_t>(y * 320 + x)]);
    }
  }
  Finish();
}

void Reset() {
  G = {};
  g_obs = {};
}

}  // namespace

// Keys are queued when their retrace tick happens, that is during the wait of
// the frame of that number, so the key test of the next frame sees them.
TEST(GlowblobsRun, KeyTimeline) {
  struct Case {
    const char* keys;
    int32_t key_frame, last_frame;
  } const cases[] = {
      {"10:a", 176, 351},  // pending from frame 11, accepted in 176
      {"175:a", 176, 351},          {"176:a", 177, 352},
      {"400:a,500:b", 501, 676},     // the second key moves the end
      {"400:a,575:b", 576, 751},     // accepted in K + 175 itself
      {"400:a,576:b", 401, 576},     // too late: the loop has ended
      {"400:f1", 402, 577},          // two codes, read over two frames
      {"10:a,10:b,10:c", 178, 353},  // typed ahead: one per frame
      {"400:ctrl-break", 401, 576},  // the break check is off: code 3
  };
  for (const Case& c : cases) {
    Reset();
    const int code = RunBody({std::string("--keys=") + c.keys}, [] { TrackBody(); });
    EXPECT_EQ(code, 0) << c.keys;
    EXPECT_EQ(g_obs.key_frame, c.key_frame) << c.keys;
    EXPECT_EQ(g_obs.frame_count, c.last_frame) << c.keys;
    EXPECT_TRUE(g_obs.all_black) << c.keys;
  }
}

TEST(GlowblobsRun, EveryFrameMatchesTheModel) {
  struct Case {
    const char* keys;
    int64_t key_frame;
  } const cases[] = {{"10:a", 176}, {"450:a", 451}};
  for (const Case& c : cases) {
    Reset();
    g_model_key_frame = c.key_frame;
    RunBody({std::string("--keys=") + c.keys}, [] { CompareBody(); });
    EXPECT_EQ(g_obs.frames, c.key_frame + 175) << c.keys;
    EXPECT_EQ(g_obs.mismatched_frames, 0) << c.keys << ": first at frame " << g_obs.first_mismatch;
    EXPECT_EQ(g_obs.model_out_of_range, 0) << c.keys;
    EXPECT_TRUE(g_obs.all_black) << c.keys;
  }
}

TEST(GlowblobsRun, HighestValueOfTheFirst3000Frames) {
  Reset();
  g_obs.track_until = 3000;
  RunBody({"--keys=2999:a"}, [] { TrackBody(); });
  EXPECT_EQ(g_obs.key_frame, 3000);
  EXPECT_EQ(g_obs.max_value, 234);
  EXPECT_TRUE(g_obs.all_black);
}

// In the first 200,000 frames no add wraps and no subtract clamps, so a key
// accepted as late as frame 200,000 still ends with every pixel at 0.
TEST(GlowblobsRun, LongRunEndsAllBlack) {
  Reset();
  g_obs.track_until = 200000;
  RunBody({"--keys=199999:a"}, [] { TrackBody(); });
  EXPECT_EQ(g_obs.key_frame, 200000);
  EXPECT_EQ(g_obs.frame_count, 200175);
  EXPECT_EQ(g_obs.max_value, 255);
  EXPECT_TRUE(g_obs.all_black);
}

namespace {

const std::string kBinary = std::string(DEMOS_BINARY_DIR) + "/glowblobs/glowblobs";

// The end screen as the writer leaves it: the lines in light grey, the
// last one in random colours 1..15, nothing below.
void ExpectEndScreen(const testing_support::TextShot& end) {
  const std::string random_line =
      "What if I did this kind of thing with weird random color patterns?";
  const std::pair<int, std::string> lines[] = {
      {1, "Lumidrop!"},
      {2, "Coded by Kestrane [zOX/KRoNAX]"},
      {3, ""},
      {4, "This is my contribution to anyone who likes staring at Lumidrop"},
      {5, "for hours on end.."},
      {6, ""},
      {7, "Not advertising for any board, simply advertising myself and showing"},
      {8, "off what I can do. I hate ending screens cuz I never have anything"},
      {9, "to say.. "},
      {10, random_line},
      {11, random_line},
  };
  for (const auto& [row, text] : lines) {
    EXPECT_EQ(end.lines[static_cast<size_t>(row - 1)], text + std::string(80 - text.size(), ' '))
        << "row " << row;
    for (int col = 1; col <= static_cast<int>(text.size()) && row <= 10; ++col)
      EXPECT_EQ(end.Attribute(col, row), 0x07) << "row " << row << " column " << col;
  }
  for (int row = 12; row <= 24; ++row)
    EXPECT_EQ(end.lines[static_cast<size_t>(row - 1)], std::string(80, ' ')) << row;
  for (int col = 1; col <= static_cast<int>(random_line.size()); ++col) {
    const int attr = end.Attribute(col, 11);
    EXPECT_GE(attr, 1) << col;
    EXPECT_LE(attr, 15) << col;
  }
}

}  // namespace

// The built program: shots at a few ticks against the model, exit 0 at once.
// A shot at tick n shows what frame n - 1 drew.
TEST(GlowblobsRun, HeadlessRunShowsTheModelsPictures) {
  const auto dir = testing_support::FreshDir("glowblobs-run");
  const std::vector<int> ticks = {2, 176, 177, 601, 602, 700, 775, 776};
  std::vector<std::string> args = {"--display=none", "--keys=600:a", "--seed=1",
                                   "--shot=end:end.txt"};
  for (int t : ticks)
    args.push_back("--shot=" + std::to_string(t) + ":t" + std::to_string(t) + ".png");
  const auto start = std::chrono::steady_clock::now();
  const auto result = testing_support::RunChild(kBinary, args, dir);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("run_ms", std::to_string(ms));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");

  blobmodel::Picture model(601);
  for (int t : ticks) {
    while (model.frame() < t - 1) model.Frame();
    testing_support::IndexedImage shot;
    ASSERT_TRUE(testing_support::ReadIndexedPng(dir / ("t" + std::to_string(t) + ".png"), shot))
        << t;
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);
    int wrong = 0;
    for (size_t i = 0; i < 64000; ++i) wrong += shot.pixels[i] != model.sums()[i];
    EXPECT_EQ(wrong, 0) << "tick " << t;
    // Frame 775 erases the last adds, those of frame 600: tick 776 shows black.
    const bool black =
        std::all_of(shot.pixels.begin(), shot.pixels.end(), [](uint8_t v) { return v == 0; });
    EXPECT_EQ(black, t == 776) << "tick " << t;
    // The palette as shown: black at 0 and 255, full green, white, blue.
    const auto rgb = [&](int i) {
      return std::vector<uint8_t>(shot.palette.begin() + 3 * i, shot.palette.begin() + 3 * i + 3);
    };
    EXPECT_EQ(rgb(0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rgb(255), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rgb(32), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(rgb(64), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(rgb(96), (std::vector<uint8_t>{0, 0, 255}));
  }

  testing_support::TextShot end;
  ASSERT_TRUE(testing_support::ReadTextShot(dir / "end.txt", end));
  ExpectEndScreen(end);
}

// The random-colour line follows the seed: the same seed gives the same
// colours, another seed others.
TEST(GlowblobsRun, RandomColourLineFollowsTheSeed) {
  const auto dir = testing_support::FreshDir("glowblobs-seed");
  const auto colours = [&](const std::string& seed) {
    const auto result = testing_support::RunChild(
        kBinary, {"--display=none", "--keys=0:a", "--seed=" + seed, "--shot=end:end.txt"}, dir);
    EXPECT_EQ(result.exit_code, 0);
    testing_support::TextShot end;
    EXPECT_TRUE(testing_support::ReadTextShot(dir / "end.txt", end));
    return end.attributes.at(10).substr(0, 66 * 2);
  };
  const std::string a = colours("7"), b = colours("7"), c = colours("8");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The colours vary along the line.
  std::vector<std::string> seen;
  for (size_t i = 0; i + 2 <= a.size(); i += 2) seen.push_back(a.substr(i, 2));
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 5);
}
