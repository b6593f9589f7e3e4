// SPDX-License-Identifier: MIT
#include "hosts/audio/speaker_stream.h"

#include <algorithm>
#include <cstdlib>

namespace demolib::detail {
namespace {

constexpr int64_t kMs = kSampleRate / 1000;

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Nanoseconds to samples (48000 / 1e9 = 6 / 125000).
int64_t NsToSamples(int64_t ns) { return FloorDiv(ns * 6, 125'000); }

// Run time to nanoseconds (1e9 / 70,086,000 = 1,000,000 / 70,086).
int64_t TimeToNs(Time t) {
  return t / kUnitsPerMs * 1'000'000 + t % kUnitsPerMs * 1'000'000 / kUnitsPerMs;
}

}  // namespace

SpeakerStream::SpeakerStream(int64_t buffer)
    : buffer_(std::max<int64_t>(buffer, 1)),
      tolerance_(std::max<int64_t>(10 * kMs, buffer_)),
      // A buffer starting up to tolerance_ ahead of the clock, with its
      // fade look-ahead and room for a late stamp, still lies in the past.
      latency_(
          std::max<int64_t>(40 * kMs, tolerance_ + buffer_ + SpeakerRenderer::kRamp + 10 * kMs)) {}

void SpeakerStream::Push(Time t, uint16_t hz, int64_t host_ns) {
  std::lock_guard lock(mutex_);
  if (!anchored_) {
    // The run's clock is the host clock since the run began; the first stamp
    // tells where that was.
    anchor_ns_ = host_ns - TimeToNs(t);
    anchored_ = true;
  }
  const int64_t sample = SampleAt(t) + latency_;
  // A change stamped too long ago for its place (the program's thread
  // stalled): while the speaker is silent the stream steps back to it, so
  // that a late click is heard late but whole, and the usual realignment
  // catches up in the next silence.
  if (sample < renderer_.Position() + SpeakerRenderer::kRamp && renderer_.Quiet() &&
      renderer_.NextChange() == INT64_MAX)
    renderer_.MoveTo(sample);
  renderer_.Add(sample, hz);
}

void SpeakerStream::Shift(int64_t ns) {
  std::lock_guard lock(mutex_);
  anchor_ns_ += ns;
  // The stream takes up the new time at the next buffer.
  synced_ = false;
}

void SpeakerStream::Fill(int16_t* out, size_t count, int64_t host_ns) {
  std::lock_guard lock(mutex_);
  if (!anchored_) {
    std::fill(out, out + count, int16_t{0});
    return;
  }
  const int64_t now = NsToSamples(host_ns - anchor_ns_);
  if (!synced_) {
    renderer_.MoveTo(now);
    synced_ = true;
  } else if (renderer_.Quiet() && std::llabs(renderer_.Position() - now) > tolerance_) {
    renderer_.MoveTo(now);
  }
  renderer_.Render(out, count);
}

bool SpeakerStream::RenderedThrough(Time t) {
  std::lock_guard lock(mutex_);
  return !anchored_ || renderer_.Position() >= SampleAt(t) + latency_;
}

int64_t SpeakerStream::Position() {
  std::lock_guard lock(mutex_);
  return renderer_.Position();
}

}  // namespace demolib::detail
