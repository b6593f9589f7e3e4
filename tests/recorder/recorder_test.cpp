// SPDX-License-Identifier: MIT
// The recorder on its own: synthetic pictures and clicks in, files judged
// by ffprobe and ffmpeg.
#include "run/recording.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "hosts/audio/speaker_render.h"
#include "picture/palette.h"
#include "picture/text_render.h"
#include "probe.h"
#include "run.h"
#include "run/options.h"

namespace {

using demolib::detail::kUnitsPerMs;
using demolib::detail::kUnitsPerTick;
using demolib::detail::Picture;
using demolib::recorder::Recorder;
using testing_support::DecodeSound;
using testing_support::DecodeVideoRgb;
using testing_support::FreshDir;
using testing_support::Probe;

// A graphics picture that differs every tick, and its palette.
Picture GraphicsAt(int64_t tick) {
  Picture p;
  p.text = false;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.pixels[y * 320 + x] = static_cast<uint8_t>(x + 3 * y + tick);
  for (int i = 0; i < 256; ++i)
    p.palette[i] = {static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i >> 2) & 63),
                    static_cast<uint8_t>((63 - i) & 63)};
  return p;
}

// A text screen with a line of characters.
Picture TextAt(int64_t tick) {
  Picture p;
  p.text = true;
  for (int i = 0; i < 80; ++i)
    p.cells[10 * 80 + i] = static_cast<uint16_t>(0x1E00 | ('A' + (i + tick) % 26));
  for (int i = 0; i < 80; ++i) p.cells[12 * 80 + i] = 0x0720;
  p.cursor_x = 5;
  p.cursor_y = 12;
  return p;
}

// Records ticks [0, ticks) (graphics, the last few in text), a click every
// 7 ticks, and a final text picture.
demolib::recorder::Result Record(const std::filesystem::path& file, int ticks, int text_from,
                                 bool real_time = false) {
  std::string error;
  auto rec = Recorder::Open(file.string(), 0, real_time, error);
  EXPECT_TRUE(rec) << error;
  if (!rec) return {};
  for (int t = 0; t < ticks; ++t) {
    rec->Frame(t < text_from ? GraphicsAt(t) : TextAt(t), t);
    if (t % 7 == 3) {
      rec->Tone(t * kUnitsPerTick + 1000, 5000);
      rec->Tone(t * kUnitsPerTick + 1000 + kUnitsPerMs, 0);
    }
  }
  const Picture final = TextAt(ticks);
  rec->Stop(ticks * kUnitsPerTick - 5000, &final);
  const demolib::recorder::Result result = rec->Wait();
  EXPECT_TRUE(result.written) << result.error;
  return result;
}

// What the .mkv frame of a picture must be: 640x400 RGB, graphics doubled.
std::string ExactFrame(const Picture& p) {
  std::string out(640 * 400 * 3, '\0');
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      const demolib::detail::Rgb6 c = p.palette[p.pixels[(y / 2) * 320 + x / 2]];
      char* o = &out[(y * 640 + x) * 3];
      o[0] = static_cast<char>(demolib::detail::Expand6(c.r));
      o[1] = static_cast<char>(demolib::detail::Expand6(c.g));
      o[2] = static_cast<char>(demolib::detail::Expand6(c.b));
    }
  return out;
}

TEST(Recorder, MkvIsLosslessAtTheRetraceRateWithItsSound) {
  const auto dir = FreshDir("recorder_mkv");
  const int ticks = 40, text_from = 30;
  Record(dir / "a.mkv", ticks, text_from);
  auto v = Probe(dir / "a.mkv", "v:0");
  EXPECT_EQ(v["codec_name"], "png");
  EXPECT_EQ(v["pix_fmt"], "pal8");
  EXPECT_EQ(v["width"], "640");
  EXPECT_EQ(v["height"], "400");
  EXPECT_EQ(v["sample_aspect_ratio"], "5:6");
  // Every tick and the final picture.
  EXPECT_EQ(v["nb_read_frames"], std::to_string(ticks + 1));
  EXPECT_NEAR(std::stod(v["format_duration"]), (ticks + 1) / 70.086, 0.002);

  const std::string rgb = DecodeVideoRgb(dir / "a.mkv");
  ASSERT_EQ(rgb.size(), size_t{ticks + 1} * 640 * 400 * 3);
  for (int t = 0; t < text_from; ++t)
    ASSERT_EQ(rgb.substr(size_t(t) * 640 * 400 * 3, 640 * 400 * 3), ExactFrame(GraphicsAt(t)))
        << "frame " << t;
  // Text frames: 8-dot cells, yellow on blue on row 10, the cursor blinking
  // with the tick (on in ticks 32..39, so there at tick 32).
  const auto pixel = [&](int frame, int x, int y) {
    const size_t at = (size_t(frame) * 640 * 400 + size_t(y) * 640 + x) * 3;
    return std::to_string(uint8_t(rgb[at])) + "," + std::to_string(uint8_t(rgb[at + 1])) + "," +
           std::to_string(uint8_t(rgb[at + 2]));
  };
  EXPECT_EQ(pixel(32, 0, 10 * 16), "0,0,170");                   // blue background
  EXPECT_EQ(pixel(32, 5 * 8 + 3, 12 * 16 + 13), "170,170,170");  // the cursor
  EXPECT_EQ(pixel(31, 5 * 8 + 3, 12 * 16 + 13), "0,0,0");        // off at tick 31

  // The sound: the renderer's own samples from 0 to the end of the last
  // frame, silent after the run's end.
  demolib::detail::SpeakerRenderer renderer;
  for (int t = 3; t < ticks; t += 7) {
    renderer.Add(demolib::detail::SampleAt(t * kUnitsPerTick + 1000), 5000);
    renderer.Add(demolib::detail::SampleAt(t * kUnitsPerTick + 1000 + kUnitsPerMs), 0);
  }
  const int64_t samples = demolib::detail::SampleAt((ticks + 1) * kUnitsPerTick);
  std::vector<int16_t> expected(static_cast<size_t>(samples));
  renderer.Render(expected.data(), expected.size());
  const std::string pcm = DecodeSound(dir / "a.mkv");
  ASSERT_EQ(pcm.size(), expected.size() * 2);
  EXPECT_EQ(std::memcmp(pcm.data(), expected.data(), pcm.size()), 0);
  auto a = Probe(dir / "a.mkv", "a:0");
  EXPECT_EQ(a["codec_name"], "flac");
  EXPECT_EQ(a["sample_rate"], "48000");
}

TEST(Recorder, SameInputSameBytes) {
  const auto dir = FreshDir("recorder_same");
  Record(dir / "a.mkv", 30, 20);
  Record(dir / "b.mkv", 30, 20);
  EXPECT_EQ(testing_support::ReadFile(dir / "a.mkv"), testing_support::ReadFile(dir / "b.mkv"));
}

TEST(Recorder, LossyAndLoopFormats) {
  const auto dir = FreshDir("recorder_formats");
  const int ticks = 71;  // about a second
  struct Case {
    const char* file;
    const char* video;
    const char* audio;  // "" for none
    int width, height;
    int frames;
    const char* rate;
  } cases[] = {
      {"a.mp4", "h264", "aac", 640, 480, ticks + 1, "35043/500"},
      {"a.webm", "vp9", "opus", 640, 480, ticks + 1, ""},
      {"a.apng", "apng", "", 640, 480, ticks + 1, ""},
      // Every second tick: 0, 2, .., 70, and the final picture at 71.
      {"a.gif", "gif", "", 640, 480, 37, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Record(dir / c.file, ticks, 60);
    auto v = Probe(dir / c.file, "v:0");
    EXPECT_EQ(v["codec_name"], c.video);
    EXPECT_EQ(v["width"], std::to_string(c.width));
    EXPECT_EQ(v["height"], std::to_string(c.height));
    EXPECT_EQ(v["nb_read_frames"], std::to_string(c.frames));
    if (*c.rate) {
      EXPECT_EQ(v["avg_frame_rate"], c.rate);
    }
    if (c.audio[0]) {
      EXPECT_EQ(v["pix_fmt"], "yuv420p");
    }
    // The APNG demuxer does not sum its delays; its delay is checked below.
    if (v["format_duration"] != "N/A") {
      EXPECT_NEAR(std::stod(v["format_duration"]), (ticks + 1) / 70.086, 0.05);
    }
    auto a = Probe(dir / c.file, "a:0");
    EXPECT_EQ(a["codec_name"], c.audio);
  }
  // APNG holds the exact rate: 500/35043 s a frame.
  const std::string apng = testing_support::ReadFile(dir / "a.apng");
  const char fctl_delay[] = {0x01, static_cast<char>(0xF4), static_cast<char>(0x88),
                             static_cast<char>(0xE3)};
  EXPECT_NE(apng.find(std::string(fctl_delay, 4)), std::string::npos);
}

TEST(Recorder, UnchangedPicturesAreFramesOfTheirOwn) {
  // A still graphics picture, then a still text screen whose cursor blinks:
  // every tick is a frame, the same picture the same frame, and the cursor
  // changes the picture although its cells do not.
  const auto dir = FreshDir("recorder_still");
  const int ticks = 40, text_from = 6;
  for (const char* name : {"a.mkv", "a.mp4"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto rec = Recorder::Open((dir / name).string(), 0, false, error);
    ASSERT_TRUE(rec) << error;
    for (int t = 0; t < ticks; ++t) rec->Frame(t < text_from ? GraphicsAt(0) : TextAt(0), t);
    const Picture final = TextAt(0);
    rec->Stop(ticks * kUnitsPerTick, &final);
    const demolib::recorder::Result result = rec->Wait();
    ASSERT_TRUE(result.written) << result.error;
    EXPECT_EQ(result.frames, ticks + 1);
    EXPECT_EQ(Probe(dir / name, "v:0")["nb_read_frames"], std::to_string(ticks + 1));
  }
  const std::string rgb = DecodeVideoRgb(dir / "a.mkv");
  constexpr size_t kFrame = 640 * 400 * 3;
  ASSERT_EQ(rgb.size(), size_t{ticks + 1} * kFrame);
  const auto frame = [&](int t) { return rgb.substr(size_t(t) * kFrame, kFrame); };
  for (int t = 0; t < text_from; ++t) EXPECT_EQ(frame(t), ExactFrame(GraphicsAt(0))) << t;
  for (int t = text_from; t <= ticks; ++t) {
    // The first text frame of the same cursor phase.
    const int same = std::max(text_from, t & ~7);
    EXPECT_EQ(frame(t) == frame(same), true) << t;
    const size_t cursor = (size_t(12 * 16 + 13) * 640 + 5 * 8 + 3) * 3;
    EXPECT_EQ(frame(t)[cursor] != 0, demolib::detail::CursorVisibleAt(t)) << t;
  }
}

TEST(Recorder, SharedFramesAreThe43PictureInItsColours) {
  // Four colours in quadrants: each shows in its place, and the edge
  // between them stays within a pixel or two of the frame.
  Picture p;
  p.text = false;
  const demolib::detail::Rgb6 colours[4] = {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}};
  for (int i = 0; i < 4; ++i) p.palette[i] = colours[i];
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      p.pixels[y * 320 + x] = static_cast<uint8_t>(2 * (y >= 100) + (x >= 160));
  const auto dir = FreshDir("recorder_colours");
  for (const char* name : {"a.mp4", "a.webm"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto rec = Recorder::Open((dir / name).string(), 0, false, error);
    ASSERT_TRUE(rec) << error;
    for (int t = 0; t < 10; ++t) rec->Frame(p, t);
    rec->Stop(10 * kUnitsPerTick, nullptr);
    ASSERT_TRUE(rec->Wait().written);
    auto v = Probe(dir / name, "v:0");
    EXPECT_EQ(v["display_aspect_ratio"], "4:3");
    const std::string rgb = DecodeVideoRgb(dir / name);
    ASSERT_GE(rgb.size(), size_t{640} * 480 * 3);
    const auto near = [&](int x, int y, int colour) {
      const uint8_t* px = reinterpret_cast<const uint8_t*>(&rgb[(size_t(y) * 640 + x) * 3]);
      const demolib::detail::Rgb6 c = colours[colour];
      for (int k = 0; k < 3; ++k) {
        const int want = demolib::detail::Expand6(k == 0 ? c.r : k == 1 ? c.g : c.b);
        if (std::abs(px[k] - want) > 12) return false;
      }
      return true;
    };
    for (int q = 0; q < 4; ++q) {
      const int x0 = q % 2 ? 320 : 0, y0 = q / 2 ? 240 : 0;
      EXPECT_TRUE(near(x0 + 160, y0 + 120, q)) << "quadrant " << q;
      // Beside the edges: 2 pixels in from the middle column and row.
      EXPECT_TRUE(near(q % 2 ? 322 : 317, y0 + 120, q)) << "quadrant " << q;
      EXPECT_TRUE(near(x0 + 160, q / 2 ? 242 : 237, q)) << "quadrant " << q;
    }
    if (std::string(name) == "a.mp4") {
      EXPECT_TRUE(v["profile"] == "Main" || v["profile"] == "High") << v["profile"];
    }
  }
}

TEST(Recorder, SoundOnlyFilesStartAtTheirStart) {
  const auto dir = FreshDir("recorder_sound");
  for (const char* name : {"s.wav", "s.flac"}) {
    SCOPED_TRACE(name);
    std::string error;
    const int64_t start = 100 * kUnitsPerTick;
    auto rec = Recorder::Open((dir / name).string(), start, true, error);
    ASSERT_TRUE(rec) << error;
    rec->Frame(GraphicsAt(100), 100);  // pictures are not part of it
    rec->Tone(start + 10 * kUnitsPerMs, 5000);
    rec->Tone(start + 11 * kUnitsPerMs, 0);
    rec->Stop(start + 50 * kUnitsPerMs, nullptr);
    const demolib::recorder::Result result = rec->Wait();
    ASSERT_TRUE(result.written) << result.error;
    const std::string pcm = DecodeSound(dir / name);
    ASSERT_EQ(pcm.size(), size_t{2400} * 2);  // 50 ms
    std::vector<int16_t> s(pcm.size() / 2);
    std::memcpy(s.data(), pcm.data(), pcm.size());
    // The click at 10 ms, 48 samples long.
    int first = -1, last = -1;
    for (int i = 0; i < int(s.size()); ++i)
      if (s[i] != 0) {
        if (first < 0) first = i;
        last = i;
      }
    EXPECT_EQ(first, 480);
    EXPECT_EQ(last, 480 + 47);
  }
}

TEST(Recorder, ReportsFramesTheEncoderCouldNotTake) {
  // Real time never waits: a burst far faster than the encoder loses frames,
  // and the result says how many.
  const auto dir = FreshDir("recorder_drop");
  const demolib::recorder::Result result = Record(dir / "a.mp4", 1500, 1500, true);
  EXPECT_GT(result.dropped, 0);
  EXPECT_EQ(result.frames + result.dropped, 1501);
  const std::string line = result.Describe();
  EXPECT_NE(line.find(std::to_string(result.dropped) + " frames are missing"), std::string::npos)
      << line;
}

TEST(Recorder, TheFileNamesEndingChoosesTheFormat) {
  using demolib::recorder::FormatOf;
  using demolib::recorder::Kind;
  const struct {
    const char* name;
    std::optional<Kind> kind;  // none: refused
  } cases[] = {
      {"a.mkv", Kind::Mkv},   {"dir.mp4/A.MP4", Kind::Mp4}, {"x.WebM", Kind::Webm},
      {"s.flac", Kind::Flac}, {"a.avi", std::nullopt},      {"mkv", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* format = FormatOf(c.name);
    ASSERT_EQ(format != nullptr, c.kind.has_value());
    if (format) {
      EXPECT_EQ(format->kind, *c.kind);
    }
  }
  // Each row: its own suffix and kind, a frame size exactly when it has
  // pictures, and something to record.
  for (const auto& f : demolib::recorder::kFormats) {
    SCOPED_TRACE(f.suffix);
    EXPECT_EQ(FormatOf(std::string("x") + f.suffix), &f);
    EXPECT_EQ(f.Pictures(), f.frame.width > 0 && f.frame.height > 0);
    EXPECT_TRUE(f.video || f.audio);
  }
  // The options refuse what the table does not know, naming what it does.
  demolib::Options options;
  std::string error;
  std::vector<std::string> args = {"prog", "--record=a.avi"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  EXPECT_FALSE(demolib::ParseOptions(int(argv.size()), argv.data(), options, error));
  EXPECT_NE(error.find(".mkv, .mp4, .webm, .apng, .gif, .wav or .flac"), std::string::npos)
      << error;
  args[1] = "--record=A.MKV";
  argv = {args[0].data(), args[1].data()};
  EXPECT_TRUE(demolib::ParseOptions(int(argv.size()), argv.data(), options, error)) << error;
}

TEST(Recorder, ReportsAFileThatCannotBeWritten) {
  std::string error;
  EXPECT_FALSE(Recorder::Open("/nonexistent/dir/a.mkv", 0, false, error));
  EXPECT_NE(error.find("/nonexistent/dir/a.mkv"), std::string::npos) << error;
  EXPECT_FALSE(Recorder::Open("a.avi", 0, false, error));
}

}  // namespace
