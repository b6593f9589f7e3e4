// SPDX-License-Identifier: MIT
// The speaker in real time, against simulated sound devices: callbacks on
// time, with jitter, in bursts, and on a clock that runs fast or slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "clicks.h"
#include "hosts/audio/speaker_stream.h"
#include "machine/machine.h"

using audio_test::FindClicks;
using demolib::detail::kUnitsPerMs;
using demolib::detail::SpeakerRenderer;
using demolib::detail::SpeakerStream;
using demolib::detail::Time;

namespace {

constexpr int64_t kBuffer = 512;
constexpr int64_t kRunStartNs = 7'000'000'000;  // the host clock when the run began

int64_t TimeToNs(Time t) { return t * 1'000'000 / kUnitsPerMs; }

struct Event {
  Time t;
  uint16_t hz;
  bool stall = false;  // the program's thread stalls 100 ms at this change
};

// When the program's thread gets to stamp each change: a little after its
// time, or after a stall.
std::vector<int64_t> PushTimes(const std::vector<Event>& events, bool stalls) {
  std::vector<int64_t> at;
  int64_t release = 0;
  for (const Event& e : events) {
    const int64_t stamp = kRunStartNs + TimeToNs(e.t);
    if (stalls && e.stall) release = stamp + 100'000'000;
    at.push_back(std::max({stamp + 20'000, release, at.empty() ? 0 : at.back()}));
  }
  return at;
}

struct Device {
  const char* name;
  double speed;         // samples the device takes per real sample
  int64_t jitter;       // ns, each callback up to this late
  int burst;            // callbacks that come back to back
  bool stalls = false;  // the program's thread stalls 100 ms now and then
};

struct Heard {
  std::vector<int16_t> samples;
  std::vector<int64_t> buffer_ns;  // the host time of each buffer's callback
};

// Runs the program's changes and the device's callbacks in host-time order,
// as the two threads would.
Heard Simulate(const std::vector<Event>& events, const Device& device, Time until) {
  SpeakerStream stream(kBuffer);
  std::mt19937 random(1234);
  Heard heard;
  size_t next = 0;
  const auto push_at = PushTimes(events, device.stalls);
  const double buffer_ns = 1e9 * kBuffer / 48000 / device.speed;
  for (int64_t k = 0;; ++k) {
    const int64_t group = k / device.burst * device.burst;
    int64_t at = kRunStartNs + static_cast<int64_t>(static_cast<double>(group) * buffer_ns);
    if (device.jitter > 0)
      at += static_cast<int64_t>(random() % static_cast<uint64_t>(device.jitter));
    if (at - kRunStartNs > TimeToNs(until)) break;
    while (next < events.size() && push_at[next] <= at) {
      stream.Push(events[next].t, events[next].hz, push_at[next]);
      ++next;
    }
    std::vector<int16_t> buffer(kBuffer);
    stream.Fill(buffer.data(), buffer.size(), at);
    heard.samples.insert(heard.samples.end(), buffer.begin(), buffer.end());
    heard.buffer_ns.push_back(at);
  }
  return heard;
}

}  // namespace

TEST(SpeakerStream, ClicksKeepTheirLengthAndLatencyOnEveryDevice) {
  // The writer at its fastest: 1 ms clicks 7 ms apart, a long tone, a pause.
  std::vector<Event> events;
  std::vector<Time> starts;
  Time t = 100 * kUnitsPerMs;
  for (int i = 0; i < 400; ++i, t += 7 * kUnitsPerMs) {
    if (i == 200) {
      events.push_back({t, 440});
      events.push_back({t + 600 * kUnitsPerMs, 0});
      t += 1000 * kUnitsPerMs;
    }
    starts.push_back(t);
    events.push_back({t, 5000, i % 50 == 25});
    events.push_back({t + kUnitsPerMs, 0});
  }
  const Time until = t + 500 * kUnitsPerMs;

  for (const Device& device :
       {Device{"on time", 1.0, 0, 1}, Device{"jittery", 1.0, 8'000'000, 1},
        Device{"in bursts of 4", 1.0, 0, 4}, Device{"3% fast", 1.03, 0, 1},
        Device{"3% slow", 0.97, 0, 1}, Device{"slow and jittery", 0.98, 5'000'000, 2},
        Device{"program stalls", 1.0, 0, 1, true}}) {
    SCOPED_TRACE(device.name);
    const Heard heard = Simulate(events, device, until);
    const auto push_at = PushTimes(events, device.stalls);
    auto clicks = FindClicks(heard.samples, SpeakerRenderer::kAmplitude);
    // The long tone is one click of its own.
    ASSERT_EQ(clicks.size(), starts.size() + 1);
    clicks.erase(clicks.begin() + 200);
    for (size_t i = 0; i < starts.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(clicks[i].length, 48) << "a 1 ms click is 1 ms long";
      // Heard when its buffer was asked for, relative to when it was stamped:
      // about the fixed latency, never less than zero, never drifting away.
      const size_t buffer = static_cast<size_t>(clicks[i].start / kBuffer);
      const int64_t stamp_ns = kRunStartNs + TimeToNs(starts[i]);
      const int64_t delay_ns = heard.buffer_ns[buffer] - stamp_ns;
      EXPECT_GE(delay_ns, 0);
      // A click stamped late is heard as much later, but whole, and the
      // latency is back to normal a few clicks later.
      int64_t late_ns = 0;
      for (size_t j = i >= 5 ? i - 5 : 0; j <= i; ++j) {
        const size_t on = 2 * j + (j >= 200 ? 2 : 0);
        late_ns = std::max(late_ns, push_at[on] - kRunStartNs - TimeToNs(starts[j]));
      }
      EXPECT_LE(delay_ns, 80'000'000 + late_ns);
    }
  }
}

TEST(SpeakerStream, SilentUntilTheFirstChangeAndRenderedThroughAfterIt) {
  SpeakerStream stream(kBuffer);
  std::vector<int16_t> buffer(kBuffer, 1);
  stream.Fill(buffer.data(), buffer.size(), kRunStartNs);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(stream.RenderedThrough(0));

  const Time on = 50 * kUnitsPerMs;
  stream.Push(on, 5000, kRunStartNs + TimeToNs(on));
  stream.Push(on + kUnitsPerMs, 0, kRunStartNs + TimeToNs(on + kUnitsPerMs));
  EXPECT_FALSE(stream.RenderedThrough(on + kUnitsPerMs));
  std::vector<int16_t> heard;
  for (int64_t ns = TimeToNs(on); !stream.RenderedThrough(on + kUnitsPerMs); ns += 10'000'000) {
    ASSERT_LT(ns, TimeToNs(on) + 200'000'000) << "never rendered";
    stream.Fill(buffer.data(), buffer.size(), kRunStartNs + ns);
    heard.insert(heard.end(), buffer.begin(), buffer.end());
  }
  const auto clicks = FindClicks(heard, SpeakerRenderer::kAmplitude);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].length, 48);
}

// The Pause key: the tone sounding at the pause falls silent for the whole
// pause, then goes on for the rest of its time, the stream following the
// run's clock, which skipped the pause.
TEST(SpeakerStream, PauseSilencesTheToneAndTheShiftedClockGoesOn) {
  SpeakerStream stream(kBuffer);
  const int64_t pause_ns = 1'000'000'000;
  const Time on = 20 * kUnitsPerMs, at = 200 * kUnitsPerMs, off = 400 * kUnitsPerMs;
  std::vector<int16_t> heard, buffer(kBuffer);
  int step = 0;  // 0: on, 1: paused, 2: resumed, 3: off
  for (int64_t n = 0; n * kBuffer < 2 * 48000; ++n) {
    const int64_t host = n * kBuffer * 1'000'000'000 / 48000;  // since the run began
    if (step == 0 && host >= TimeToNs(on))
      stream.Push(on, 1000, kRunStartNs + TimeToNs(on)), ++step;
    if (step == 1 && host >= TimeToNs(at)) stream.Push(at, 0, kRunStartNs + TimeToNs(at)), ++step;
    if (step == 2 && host >= TimeToNs(at) + pause_ns) {
      stream.Shift(pause_ns);
      stream.Push(at, 1000, kRunStartNs + host);
      ++step;
    }
    if (step == 3 && host >= TimeToNs(off) + pause_ns)
      stream.Push(off, 0, kRunStartNs + host), ++step;
    stream.Fill(buffer.data(), buffer.size(), kRunStartNs + host);
    heard.insert(heard.end(), buffer.begin(), buffer.end());
  }
  // In ms of the host's clock: the latency after each change.
  const int64_t latency = stream.Latency() / 48;
  const auto sounding = [&](int64_t from_ms, int64_t to_ms) {
    int64_t n = 0;
    for (int64_t i = from_ms * 48; i < to_ms * 48; ++i) n += heard[static_cast<size_t>(i)] != 0;
    return n;
  };
  EXPECT_GT(sounding(20 + latency + 5, 200 + latency - 5), 8000);
  EXPECT_EQ(sounding(200 + latency + 5, 1200 + latency - 5), 0) << "sounding while paused";
  EXPECT_GT(sounding(1200 + latency + 5, 1400 + latency - 5), 8000);
  EXPECT_EQ(sounding(1400 + latency + 5, 2000), 0);
}
