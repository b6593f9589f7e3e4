// SPDX-License-Identifier: MIT
// The whole program, run headless as a user runs it, checked against the
// model of the picture and the palette frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "model.h"
#include "run.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kBinary = DEMOS_BINARY_DIR "/plasmascroll/plasmascroll";

uint8_t Expand6(int v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

// What the shot of tick f shows: frame f's palette and plasma, over which
// stands the text of the band that frame f - 1 drew.
struct Expected {
  std::vector<uint8_t> pixels;   // 320x200
  std::vector<uint8_t> palette;  // 768, 8-bit
};

Expected Model(uint32_t seed, int f, int key_from) {
  const model::Phases p = model::PhasesForSeed(seed, f)[static_cast<size_t>(f)];
  const int band_pos = f >= 2 ? model::ScrollPosAt(f - 1) : -1;
  std::array<uint8_t, 4000> blocks{};
  for (int R = 0; R < 50; ++R)
    for (int C = 0; C < 80; ++C) {
      const bool text = R >= 42 && band_pos > 0 && model::BitmapPixel(band_pos + C, R - 42);
      blocks[static_cast<size_t>(R * 80 + C)] =
          text ? 255 : model::PlasmaColour(model::PlasmaSum(p, R, C));
    }
  Expected e;
  e.pixels.resize(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      e.pixels[static_cast<size_t>(y * 320 + x)] = blocks[static_cast<size_t>(y / 4 * 80 + x / 4)];
  const int level = model::FadeLevels(f, key_from)[static_cast<size_t>(f)];
  for (int k = 0; k < 255; ++k) {
    const plasmascroll::PalEntry b = model::Built((k + f) % 255);
    for (int v : {b.R, b.G, b.B}) e.palette.push_back(Expand6(std::max(0, v - level)));
  }
  const int white = key_from > 0 && f >= key_from ? 63 - level : 63;
  for (int i = 0; i < 3; ++i) e.palette.push_back(Expand6(white));
  return e;
}

// Compares a shot with the model; on a mismatch keeps the shot for a person
// to look at, next to the test binary.
void ExpectShot(const fs::path& shot, uint32_t seed, int f, int key_from) {
  IndexedImage image;
  ASSERT_TRUE(ReadIndexedPng(shot, image)) << shot << " is not a palette picture";
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  const Expected e = Model(seed, f, key_from);
  std::ostringstream why;
  for (size_t i = 0; i < e.pixels.size() && why.str().empty(); ++i)
    if (image.pixels[i] != e.pixels[i])
      why << "pixel (" << i % 320 << ", " << i / 320 << ") is " << int(image.pixels[i])
          << ", expected " << int(e.pixels[i]);
  for (size_t i = 0; i < e.palette.size() && why.str().empty(); ++i)
    if (image.palette[i] != e.palette[i])
      why << "palette entry " << i / 3 << " component " << i % 3 << " is " << int(image.palette[i])
          << ", expected " << int(e.palette[i]);
  if (!why.str().empty()) {
    const fs::path kept = fs::current_path() / ("actual-" + shot.filename().string());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "tick " << f << ": " << why.str() << " (shot kept as " << kept << ")";
  }
}

std::string Shot(int tick, const fs::path& dir) {
  return "--shot=" + std::to_string(tick) + ":" + (dir / (std::to_string(tick) + ".png")).string();
}

const char* const kEndLines[] = {
    "Vomplex.",
    "by Kestrane [zOX/KRoNAX/Coder Extraordinaire]",
    "Greetz to All (THIS MEANS YOU!)",
    "If anyone wants my kewl writer, contact me either when I get back",
    "on iRC or e-mail or whatever/however/whoever/whenever you can..",
    "Special Greetz: (ie. people who's code I almost ripped off..)",
    nullptr,
    nullptr,
    nullptr,
    "--------------------------------------------------------------------",
    "Damn... I didn't realize 1650 lines of my OWN code went into this",
    nullptr};

void ExpectEndScreen(const fs::path& txt) {
  TextShot end;
  ASSERT_TRUE(ReadTextShot(txt, end)) << txt;
  const size_t lengths[] = {0, 0, 0, 0, 0, 0, 44, 11, 8, 68, 0, 70};
  for (int row = 1; row <= 12; ++row) {
    const std::string& line = end.lines[static_cast<size_t>(row - 1)];
    const char* quoted = kEndLines[row - 1];
    const size_t length = quoted ? std::string(quoted).size() : lengths[row - 1];
    if (quoted) {
      EXPECT_EQ(line.substr(0, length), quoted) << "row " << row;
    }
    EXPECT_NE(line[length - 1], ' ') << "row " << row;
    EXPECT_EQ(line.substr(length), std::string(80 - length, ' ')) << "row " << row;
    for (size_t column = 1; column <= length; ++column)
      EXPECT_EQ(end.Attribute(static_cast<int>(column), row), 0x07)
          << "row " << row << " column " << column;
  }
  for (int row = 13; row <= 25; ++row)
    EXPECT_EQ(end.lines[static_cast<size_t>(row - 1)], std::string(80, ' ')) << row;
}

}  // namespace

TEST(PlasmascrollRun, FramesMatchTheModelThroughFadesAndTheScrollWrap) {
  const auto dir = FreshDir("plasma-run");
  constexpr uint32_t seed = 7;
  // Full brightness, the fade down, the dark hold, the fade up, the level
  // held at 1, the scroll wrap at frame 3743; a key first pending at 3801
  // (level 1) ends the loop after frame 3862.
  const int ticks[] = {1, 2, 3, 170, 230, 300, 430, 1001, 3742, 3743, 3744, 3745, 3861, 3862};
  std::vector<std::string> args{"--display=none", "--seed=7", "--keys=3800:a",
                                "--shot=end:" + (dir / "end.txt").string()};
  for (int t : ticks) args.push_back(Shot(t, dir));
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = RunChild(kBinary, args, dir);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  RecordProperty("run_seconds", std::to_string(seconds));
  for (int t : ticks) ExpectShot(dir / (std::to_string(t) + ".png"), seed, t, 3801);
  ExpectEndScreen(dir / "end.txt");
}

// The key-driven fade-out: the frame that reaches level 63 is black, and the
// text screen follows at the next tick.
TEST(PlasmascrollRun, KeyEndsTheLoopAfterTheFadeOut) {
  struct Case {
    int key_tick;  // first pending in the frame after
    int quit_frame;
  };
  const Case cases[] = {{138, 262}, {401, 523}, {299, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE("key at tick " + std::to_string(c.key_tick));
    const auto dir = FreshDir("plasma-key-" + std::to_string(c.key_tick));
    const int q = c.quit_frame;
    std::vector<std::string> args{
        "--display=none",          "--seed=99",      "--keys=" + std::to_string(c.key_tick) + ":x",
        Shot(c.key_tick + 1, dir), Shot(q - 1, dir), Shot(q, dir),
        Shot(q + 1, dir)};
    if (c.key_tick == 138) args.push_back(Shot(201, dir));  // set back to level 2
    const ChildResult result = RunChild(kBinary, args, dir);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    for (int t : {c.key_tick + 1, q - 1, q})
      ExpectShot(dir / (std::to_string(t) + ".png"), 99, t, c.key_tick + 1);
    if (c.key_tick == 138) ExpectShot(dir / "201.png", 99, 201, 139);
    IndexedImage image;
    ASSERT_TRUE(ReadIndexedPng(dir / (std::to_string(q) + ".png"), image));
    for (int i = 0; i < 768; ++i)
      ASSERT_EQ(image.palette[static_cast<size_t>(i)], 0) << "entry " << i / 3;
    EXPECT_FALSE(ReadIndexedPng(dir / (std::to_string(q + 1) + ".png"), image))
        << "still graphics at " << q + 1;
  }
}

// Keys pressed during the fade-out queue up; one is read, the end screen is
// written and the program exits without waiting. With the break check off,
// Ctrl-Break is a key like any other (with it on, the key at 400 would end
// the run with 255 at the read after the loop).
TEST(PlasmascrollRun, EndScreenAfterQueuedKeysAndCtrlBreak) {
  for (const std::string keys : {"100:a,105:b,110:space", "50:ctrl-break,400:a"}) {
    SCOPED_TRACE(keys);
    const auto dir = FreshDir("plasma-end");
    const ChildResult result = RunChild(
        kBinary, {"--display=none", "--keys=" + keys, "--shot=end:" + (dir / "end.txt").string()},
        dir);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    ExpectEndScreen(dir / "end.txt");
  }
}

TEST(PlasmascrollRun, ExhaustedHeapStopsWithError203InTheBlockMode) {
  const auto dir = FreshDir("plasma-heap");
  const ChildResult result = RunChild(kBinary,
                                      {"--display=none", "--heap-limit=63999", "--keys=10:a",
                                       "--shot=end:" + (dir / "end.png").string()},
                                      dir);
  EXPECT_EQ(result.exit_code, 203);
  EXPECT_NE(result.err.find("Runtime error 203 at "), std::string::npos) << result.err;
  IndexedImage image;
  ASSERT_TRUE(ReadIndexedPng(dir / "end.png", image)) << "the display left the block mode";
  for (uint8_t pixel : image.pixels) ASSERT_EQ(pixel, 0);
  EXPECT_EQ(image.palette[255 * 3], 255);  // white was set before the allocation
}
