// SPDX-License-Identifier: MIT
// The speaker's one renderer, and the WAV file written with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "clicks.h"
#include "hosts/audio/speaker_render.h"
#include "hosts/audio/wav_format.h"
#include "run.h"
#include "run/host.h"
#include "wav.h"

using audio_test::CrossingHz;
using audio_test::FindClicks;
using demolib::detail::kUnitsPerMs;
using demolib::detail::kUnitsPerSecond;
using demolib::detail::SampleAt;
using demolib::detail::SpeakerRenderer;
using demolib::detail::Time;

namespace {

constexpr int kFull = SpeakerRenderer::kAmplitude;

struct Change {
  int64_t sample;
  uint16_t hz;
};

std::vector<int16_t> Render(const std::vector<Change>& changes, int64_t length) {
  SpeakerRenderer r;
  for (const Change& c : changes) r.Add(c.sample, c.hz);
  std::vector<int16_t> out(static_cast<size_t>(length));
  r.Render(out.data(), out.size());
  return out;
}

bool Silent(const std::vector<int16_t>& x, int64_t a, int64_t b) {
  return std::all_of(x.begin() + a, x.begin() + b, [](int16_t s) { return s == 0; });
}

bool Sounding(const std::vector<int16_t>& x, int64_t a, int64_t b) {
  return std::none_of(x.begin() + a, x.begin() + b, [](int16_t s) { return s == 0; });
}

}  // namespace

TEST(SpeakerRenderer, ClockTimeFallsInItsSample) {
  struct Case {
    Time t;
    int64_t sample;
  };
  for (const Case& c :
       {Case{0, 0}, Case{1460, 0}, Case{1461, 1}, Case{kUnitsPerMs, 48}, Case{kUnitsPerMs - 1, 47},
        Case{kUnitsPerSecond, 48000}, Case{10'000'000, 6848}, Case{-1, -1}, Case{-1461, -2}})
    EXPECT_EQ(SampleAt(c.t), c.sample) << c.t;
}

TEST(SpeakerRenderer, ClickSoundsExactlyInItsSamplesWithSoftEdges) {
  const auto x = Render({{100, 5000}, {148, 0}}, 300);
  EXPECT_TRUE(Silent(x, 0, 100));
  EXPECT_TRUE(Sounding(x, 100, 148));
  EXPECT_TRUE(Silent(x, 148, 300));
  EXPECT_NEAR(CrossingHz(x, 100, 148), 5000, 100);
  EXPECT_EQ(*std::max_element(x.begin(), x.end()), kFull);
  EXPECT_EQ(*std::min_element(x.begin(), x.end()), -kFull);
  // The edges are soft: the first and last samples are far from full level.
  EXPECT_LT(std::abs(x[100]), kFull / 4);
  EXPECT_LT(std::abs(x[147]), kFull / 4);
}

TEST(SpeakerRenderer, BufferBoundariesDoNotChangeTheSignal) {
  // Clicks straddle every boundary of each buffer size; a frequency change
  // and an abutting click are in there too.
  const std::vector<Change> changes{{500, 5000}, {548, 0},     {548, 5000}, {596, 0},
                                    {1000, 440}, {1400, 3000}, {2100, 0}};
  const auto whole = Render(changes, 2400);
  for (size_t size : {1, 2, 7, 47, 48, 100, 512, 4096}) {
    SCOPED_TRACE(size);
    // As the device does: changes known ahead, buffers of one size.
    SpeakerRenderer r;
    for (const Change& c : changes) r.Add(c.sample, c.hz);
    std::vector<int16_t> chunked(whole.size());
    for (size_t at = 0; at < chunked.size(); at += size)
      r.Render(chunked.data() + at, std::min(size, chunked.size() - at));
    EXPECT_TRUE(chunked == whole);
    // As the file does: each change added when it happens, everything up to
    // the fade before it rendered then.
    SpeakerRenderer f;
    std::vector<int16_t> streamed;
    std::vector<int16_t> buffer(size);
    auto upto = [&](int64_t end) {
      while (f.Position() < end) {
        const auto n =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), end - f.Position()));
        f.Render(buffer.data(), n);
        streamed.insert(streamed.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
      }
    };
    for (const Change& c : changes) {
      f.Add(c.sample, c.hz);
      upto(c.sample - SpeakerRenderer::kRamp);
    }
    upto(static_cast<int64_t>(whole.size()));
    EXPECT_TRUE(streamed == whole);
  }
}

TEST(SpeakerRenderer, ChangesInOneSample) {
  // On and off in the same sample: no sound at all.
  EXPECT_TRUE(Silent(Render({{100, 5000}, {100, 0}}, 300), 0, 300));
  // Two frequencies in the same sample: the later one sounds.
  {
    const auto x = Render({{0, 5000}, {0, 1000}, {4800, 0}}, 4800);
    EXPECT_NEAR(CrossingHz(x, 0, 4800), 1000, 10);
  }
  // Off and on again in the same sample: two clicks, the second from there.
  {
    const auto x = Render({{100, 5000}, {148, 0}, {148, 5000}, {196, 0}}, 300);
    EXPECT_TRUE(Sounding(x, 100, 196));
    const auto clicks = FindClicks(x, kFull);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].start, 100);
    EXPECT_NEAR(clicks[1].start, 148, 1);
    EXPECT_EQ(clicks[1].start + clicks[1].length, 196);
  }
  // A tone of one sample is heard in that sample only.
  {
    const auto x = Render({{100, 5000}, {101, 0}}, 300);
    EXPECT_NE(x[100], 0);
    EXPECT_TRUE(Silent(x, 0, 100));
    EXPECT_TRUE(Silent(x, 101, 300));
  }
}

TEST(SpeakerRenderer, NewFrequencyWhileSoundingKeepsTheToneGoing) {
  const auto x = Render({{0, 5000}, {480, 2000}, {1440, 0}}, 1600);
  // One tone: no dip where the frequency changes.
  const auto clicks = FindClicks(x, kFull);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].length, 1440);
  EXPECT_NEAR(CrossingHz(x, 0, 480), 5000, 100);
  EXPECT_NEAR(CrossingHz(x, 480, 1440), 2000, 40);
}

TEST(SpeakerRenderer, LateChangeTakesEffectAtOnceRatherThanBeingLost) {
  SpeakerRenderer r;
  std::vector<int16_t> x(300);
  r.Render(x.data(), 100);
  r.Add(40, 5000);  // already past
  r.Add(160, 0);
  r.Render(x.data() + 100, 200);
  EXPECT_TRUE(Silent(x, 0, 100));
  EXPECT_TRUE(Sounding(x, 100, 160));
  EXPECT_TRUE(Silent(x, 160, 300));
}

TEST(SpeakerRenderer, EveryFrequencyStaysInRange) {
  for (int hz : {1, 37, 440, 5000, 10000, 18000, 23999, 24000, 30000, 47999, 48000, 65535}) {
    SCOPED_TRACE(hz);
    const auto x = Render({{0, static_cast<uint16_t>(hz)}, {48000, 0}}, 48000);
    for (int16_t s : x) ASSERT_LE(std::abs(int{s}), kFull);
    if (hz >= 37 && hz <= 10000) {
      EXPECT_NEAR(CrossingHz(x, 0, 48000), hz, hz * 0.01);
    }
  }
}

TEST(WavAudio, FileRunsFromTimeZeroToTheEndWithAToneStillOnThere) {
  const auto dir = testing_support::FreshDir("wav_audio");
  std::string why;
  auto wav = demolib::host::MakeWavAudio((dir / "x.wav").string(), why);
  ASSERT_TRUE(wav) << why;
  wav->Tone(2 * kUnitsPerMs, 5000);
  wav->Tone(3 * kUnitsPerMs, 0);
  wav->Tone(10 * kUnitsPerMs, 1000);
  wav->Finish(20 * kUnitsPerMs);
  wav.reset();
  const auto file = audio_test::ReadWav(dir / "x.wav");
  ASSERT_TRUE(file.ok);
  const auto& x = file.samples;
  ASSERT_EQ(x.size(), 960u);
  EXPECT_TRUE(Silent(x, 0, 96));
  EXPECT_TRUE(Sounding(x, 96, 144));
  EXPECT_TRUE(Silent(x, 144, 480));
  // Still on at the end: it sounds to the last sample and fades out there.
  EXPECT_NEAR(CrossingHz(x, 480, 960), 1000, 20);
  EXPECT_NE(x[959], 0);
  EXPECT_LT(std::abs(x[959]), kFull / 4);
}

TEST(WavAudio, UnwritablePathIsRefusedWithAReason) {
  std::string why;
  EXPECT_FALSE(demolib::host::MakeWavAudio("/nonexistent-dir/x.wav", why));
  EXPECT_NE(why.find("/nonexistent-dir/x.wav"), std::string::npos) << why;
}

namespace {

// A sound file that keeps its first bytes and its length only, so that a
// file past 4 GiB costs neither memory nor disk.
struct HeaderSink {
  sf_count_t position = 0, length = 0;
  std::string head = std::string(128, '\0');

  static sf_count_t Length(void* self) { return static_cast<HeaderSink*>(self)->length; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* s = static_cast<HeaderSink*>(self);
    s->position = whence == SEEK_SET   ? offset
                  : whence == SEEK_CUR ? s->position + offset
                                       : s->length + offset;
    return s->position;
  }
  static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
  static sf_count_t Write(const void* data, sf_count_t count, void* self) {
    auto* s = static_cast<HeaderSink*>(self);
    for (sf_count_t i = 0; i < count && s->position + i < 128; ++i)
      s->head[static_cast<size_t>(s->position + i)] = static_cast<const char*>(data)[i];
    s->position += count;
    s->length = std::max(s->length, s->position);
    return count;
  }
  static sf_count_t Tell(void* self) { return static_cast<HeaderSink*>(self)->position; }

  uint32_t U32(size_t at) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<uint8_t>(head[at + static_cast<size_t>(i)]);
    return v;
  }
  uint64_t U64(size_t at) const { return uint64_t{U32(at + 4)} << 32 | U32(at); }
};

// Writes bytes of sample data in the sound file's format; returns the sink.
HeaderSink WriteSoundOf(int64_t bytes) {
  HeaderSink sink;
  SF_VIRTUAL_IO io{&HeaderSink::Length, &HeaderSink::Seek, &HeaderSink::Read, &HeaderSink::Write,
                   &HeaderSink::Tell};
  SF_INFO info = demolib::host::WavInfo();
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  EXPECT_TRUE(file);
  if (!file) return sink;
  EXPECT_TRUE(demolib::host::KeepWavUnlessLarge(file));
  const std::vector<char> chunk(1 << 22);
  for (int64_t done = 0; done < bytes;) {
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), bytes - done);
    EXPECT_EQ(sf_write_raw(file, chunk.data(), n), n);
    done += n;
  }
  sf_close(file);
  return sink;
}

}  // namespace

TEST(WavAudio, SizesNeverWrapAFileBeyondFourGibibytesIsRf64) {
  // Under 4 GiB: a plain RIFF WAV whose sizes add up, its format chunk then
  // made the plain PCM one (tag 1, 16 bytes) with a JUNK chunk after it, so
  // that the data stays where it was.
  HeaderSink small = WriteSoundOf(96000);
  EXPECT_EQ(small.head.substr(0, 4), "RIFF");
  EXPECT_EQ(small.head.substr(8, 4), "WAVE");
  EXPECT_EQ(small.U32(4), small.length - 8);
  const size_t fmt = small.head.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  const std::string before = small.head;
  auto* head = reinterpret_cast<uint8_t*>(small.head.data());
  ASSERT_TRUE(demolib::host::MakePlainPcm(head, small.head.size()));
  EXPECT_EQ(small.U32(fmt + 4), 16u);
  EXPECT_EQ(small.U32(fmt + 8) & 0xFFFF, 1u);                               // PCM
  EXPECT_EQ(small.head.substr(fmt + 10, 14), before.substr(fmt + 10, 14));  // rate, bits
  EXPECT_EQ(small.head.substr(fmt + 24, 4), "JUNK");
  EXPECT_EQ(small.U32(fmt + 28), 16u);
  EXPECT_EQ(small.head.substr(fmt + 48), before.substr(fmt + 48));     // the rest is as it was
  EXPECT_FALSE(demolib::host::MakePlainPcm(head, small.head.size()));  // once only

  // 4 GiB and 2 MiB of samples, which a 32-bit size would show as 2 MiB.
  const int64_t big = (int64_t{1} << 32) + (2 << 20);
  const HeaderSink large = WriteSoundOf(big);
  ASSERT_EQ(large.head.substr(0, 4), "RF64");
  EXPECT_EQ(large.U32(4), 0xFFFFFFFFu);  // the sizes are in the ds64 chunk
  ASSERT_EQ(large.head.substr(12, 4), "ds64");
  EXPECT_EQ(large.U64(20), static_cast<uint64_t>(large.length - 8));  // RIFF size
  EXPECT_EQ(large.U64(28), static_cast<uint64_t>(big));               // data size
  EXPECT_EQ(large.U64(36), static_cast<uint64_t>(big / 2));           // sample count
  std::string large_head = large.head;
  EXPECT_FALSE(demolib::host::MakePlainPcm(reinterpret_cast<uint8_t*>(large_head.data()),
                                           large_head.size()));
}
