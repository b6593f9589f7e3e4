// SPDX-License-Identifier: MIT
// Whole programs recorded headless: the lossless recording against the
// shots and the WAV of the same run, the lossy one's timing, and the
// capture keys.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>

#include "picture/text_render.h"
#include "probe.h"
#include "run.h"

namespace {

using namespace testing_support;

const std::string kData = DEMOS_SOURCE_DIR "/data";

std::string Binary(const std::string& program) {
  return DEMOS_BINARY_DIR "/" + program + "/" + program;
}

std::filesystem::path RunDir(const std::string& name) {
  const auto dir = FreshDir(name);
  for (const char* file : {"POINTS1.DAT", "points2.dat"})
    std::filesystem::copy_file(std::filesystem::path(kData) / file, dir / file);
  return dir;
}

// Any PNG as 8-bit RGB.
bool ReadRgbPng(const std::filesystem::path& path, int& w, int& h, std::string& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  rgb.assign(PNG_IMAGE_SIZE(image), '\0');
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// A shot as the 640x400 frame of a .mkv shows it: graphics doubled, text
// with the ninth column of every cell left out.
std::string AsExactFrame(const std::filesystem::path& shot) {
  int w = 0, h = 0;
  std::string rgb;
  EXPECT_TRUE(ReadRgbPng(shot, w, h, rgb)) << shot;
  std::string out;
  out.reserve(640 * 400 * 3);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      const int sx = w == 320 ? x / 2 : x / 8 * 9 + x % 8;
      const int sy = h == 200 ? y / 2 : y;
      out.append(rgb, (size_t(sy) * w + sx) * 3, 3);
    }
  return out;
}

// The last tick a run handled, from its note about a shot it never reached
// (which makes its exit code 73).
int64_t LastTick(const std::string& err) {
  const std::string note = "the run ended at tick ";
  const size_t at = err.find(note);
  return at == std::string::npos ? -1 : std::stoll(err.substr(at + note.size()));
}

constexpr size_t kFrameBytes = 640 * 400 * 3;

TEST(ProgramRecord, LosslessFramesAreTheShotsAndItsSoundIsTheWav) {
  struct Case {
    const char* program;
    int key_tick;
    std::vector<int> graphics_ticks, text_ticks;  // text: the cursor on
  } cases[] = {
      {"pointcloud", 120, {1, 60, 119, 120}, {130, 160, 193}},
      {
          "plasmascroll",
          150,
          {1, 70, 149, 200},
          {},
      },
      {
          "glowblobs",
          100,
          {1, 50, 99, 200, 275},
          {},
      },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const auto dir = RunDir(std::string("record_") + c.program);
    std::vector<std::string> args = {"--display=none",
                                     "--seed=1",
                                     "--keys=" + std::to_string(c.key_tick) + ":a",
                                     "--record=a.mkv",
                                     "--audio-out=a.wav",
                                     "--shot=end:end.png",
                                     "--shot=999999:never.png"};
    std::vector<int> ticks = c.graphics_ticks;
    ticks.insert(ticks.end(), c.text_ticks.begin(), c.text_ticks.end());
    for (int t : ticks)
      args.push_back("--shot=" + std::to_string(t) + ":" + std::to_string(t) + ".png");
    const ChildResult run = RunChild(Binary(c.program), args, dir);
    ASSERT_EQ(run.exit_code, 73) << run.err;  // never.png
    const int64_t last = LastTick(run.err);
    ASSERT_GT(last, 0) << run.err;

    auto v = Probe(dir / "a.mkv", "v:0");
    EXPECT_EQ(v["sample_aspect_ratio"], "5:6");
    // Every tick from 0 to the last, then the end screen as it was left.
    EXPECT_EQ(v["nb_read_frames"], std::to_string(last + 2));
    EXPECT_NEAR(std::stod(v["format_duration"]), (last + 2) / 70.086, 0.002);
    const std::string frames = DecodeVideoRgb(dir / "a.mkv");
    ASSERT_EQ(frames.size(), size_t(last + 2) * kFrameBytes);
    for (int t : ticks) {
      if (t > last) continue;
      EXPECT_TRUE(frames.compare(size_t(t) * kFrameBytes, kFrameBytes,
                                 AsExactFrame(dir / (std::to_string(t) + ".png"))) == 0)
          << "frame " << t;
    }
    // The text ticks chosen show the cursor, as shots always do.
    for (int t : c.text_ticks) EXPECT_TRUE(demolib::detail::CursorVisibleAt(t)) << t;
    if (demolib::detail::CursorVisibleAt(last + 1)) {
      EXPECT_TRUE(frames.compare(size_t(last + 1) * kFrameBytes, kFrameBytes,
                                 AsExactFrame(dir / "end.png")) == 0);
    }

    // The sound is the WAV's, then silence to the end of the last frame.
    const std::string wav_pcm = DecodeSound(dir / "a.wav");
    const std::string pcm = DecodeSound(dir / "a.mkv");
    ASSERT_GE(pcm.size(), wav_pcm.size());
    EXPECT_TRUE(pcm.compare(0, wav_pcm.size(), wav_pcm) == 0);
    EXPECT_EQ(pcm.find_first_not_of('\0', wav_pcm.size()), std::string::npos);
    EXPECT_NEAR(double(pcm.size()) / 2 / 48000, (last + 2) / 70.086, 0.001);
  }
}

TEST(ProgramRecord, SameRunSameBytes) {
  const auto dir = RunDir("record_same");
  for (const char* name : {"a.mkv", "b.mkv"}) {
    const ChildResult run =
        RunChild(Binary("glowblobs"),
                 {"--display=none", "--keys=50:a", std::string("--record=") + name}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  EXPECT_EQ(ReadFile(dir / "a.mkv"), ReadFile(dir / "b.mkv"));
}

TEST(ProgramRecord, Mp4KeepsTheRetraceRate) {
  const auto dir = RunDir("record_mp4");
  const ChildResult run =
      RunChild(Binary("glowblobs"),
               {"--display=none", "--keys=50:a", "--record=a.mp4", "--shot=999999:x.png"}, dir);
  ASSERT_EQ(run.exit_code, 73) << run.err;  // x.png
  const int64_t last = LastTick(run.err);
  auto v = Probe(dir / "a.mp4", "v:0");
  EXPECT_EQ(v["avg_frame_rate"], "35043/500");
  EXPECT_EQ(v["nb_read_frames"], std::to_string(last + 2));
  EXPECT_NEAR(std::stod(v["format_duration"]), (last + 2) / 70.086, 0.03);
  auto a = Probe(dir / "a.mp4", "a:0");
  EXPECT_EQ(a["codec_name"], "aac");
}

TEST(ProgramRecord, BadRecordingsAreRefused) {
  const auto dir = RunDir("record_bad");
  EXPECT_EQ(RunChild(Binary("glowblobs"), {"--display=none", "--keys=5:a", "--record=a.avi"}, dir)
                .exit_code,
            64);
  const ChildResult run = RunChild(
      Binary("glowblobs"), {"--display=none", "--keys=5:a", "--record=no/such/dir/a.mkv"}, dir);
  EXPECT_EQ(run.exit_code, 73);
  EXPECT_NE(run.err.find("no/such/dir/a.mkv"), std::string::npos) << run.err;
}

// A recording's name is a file's whatever it looks like, never a URL of
// one of the encoding library's protocols (pipe: would be standard output).
TEST(ProgramRecord, ANameIsAlwaysAFile) {
  const auto dir = RunDir("record_names");
  const ChildResult run =
      RunChild(Binary("glowblobs"), {"--display=none", "--keys=5:a", "--record=pipe:1.mkv"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_GT(std::stoi(Probe(dir / "pipe:1.mkv", "v:0")["nb_read_frames"]), 5);
}

// The capture keys, scripted: a screenshot, a video and a sound recording
// into the capture folder, named with a counter; the program never sees
// them, so the animation runs on to its own key.
TEST(ProgramRecord, CaptureKeysWriteNumberedFilesAndNeverReachTheProgram) {
  const auto dir = RunDir("capture_keys");
  const auto captures = dir / "captures";
  const std::vector<std::string> common = {"--display=none", "--seed=1", "--shot=120:plain.png"};
  auto args = common;
  args.push_back("--capture-dir=" + captures.string());
  args.push_back("--shot=50:at50.png");
  args.push_back("--keys=50:ctrl-f5,60:ctrl-alt-f5,65:ctrl-f6,90:ctrl-alt-f5,135:ctrl-f6,150:a");
  ChildResult run = RunChild(Binary("pointcloud"), args, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The same picture at tick 120 as a run without the capture keys.
  auto plain_args = common;
  plain_args.push_back("--keys=150:a");
  plain_args[2] = "--shot=120:without.png";
  ASSERT_EQ(RunChild(Binary("pointcloud"), plain_args, dir).exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "plain.png"), ReadFile(dir / "without.png"));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(captures))
    names.push_back(entry.path().filename().string());
  // In the order of their numbers, the exact screenshot before the 4:3 one.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::make_pair(a.substr(0, 23), a.size()) < std::make_pair(b.substr(0, 23), b.size());
  });
  ASSERT_EQ(names.size(), 4u) << run.err;
  const char* endings[] = {"-001.png", "-001-4x3.png", "-002.mp4", "-003.wav"};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    EXPECT_EQ(name.substr(0, 11), "pointcloud-");
    EXPECT_EQ(name.find_first_not_of("0123456789", 11), 19u) << name;  // the date
    EXPECT_EQ(name.substr(19), endings[i]);
  }
  // Each file is announced.
  for (const std::string& name : names) EXPECT_NE(run.err.find(name), std::string::npos) << run.err;

  // The exact screenshot is the shot of its tick; the other is 4:3.
  IndexedImage shot, exact;
  ASSERT_TRUE(ReadIndexedPng(dir / "at50.png", shot));
  ASSERT_TRUE(ReadIndexedPng(captures / names[0], exact));
  EXPECT_EQ(shot.pixels, exact.pixels);
  EXPECT_EQ(shot.palette, exact.palette);
  int w = 0, h = 0;
  std::string rgb;
  ASSERT_TRUE(ReadRgbPng(captures / names[1], w, h, rgb));
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1200);
  // The video holds ticks 60 to 89; the sound runs from tick 65 to 135.
  auto v = Probe(captures / names[2], "v:0");
  EXPECT_EQ(v["nb_read_frames"], "30");
  const std::string pcm = DecodeSound(captures / names[3]);
  EXPECT_NEAR(double(pcm.size()) / 2 / 48000, 70 / 70.086, 0.001);

  // A second run counts on; nothing is overwritten.
  run = RunChild(Binary("pointcloud"),
                 {"--display=none", "--capture-dir=" + captures.string(), "--keys=5:ctrl-f5,9:a"},
                 dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("-004.png"), std::string::npos) << run.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(captures),
                          std::filesystem::directory_iterator()),
            6);
}

}  // namespace
