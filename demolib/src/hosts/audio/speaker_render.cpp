// SPDX-License-Identifier: MIT
#include "hosts/audio/speaker_render.h"

#include <algorithm>
#include <climits>

namespace demolib::detail {
namespace {

constexpr int32_t kCycle = kSampleRate;  // phase units per cycle
constexpr int32_t kHalf = kCycle / 2;

// How much of phase [0, x) lies in the high halves of the cycles.
int64_t HighPart(int64_t x) { return x / kCycle * kHalf + std::min<int64_t>(x % kCycle, kHalf); }

}  // namespace

void SpeakerRenderer::Add(int64_t sample, uint16_t hz) {
  sample = std::max(sample, position_);
  if (!pending_.empty()) sample = std::max(sample, pending_.back().sample);
  pending_.push_back({sample, hz});
}

int64_t SpeakerRenderer::NextChange() const {
  return pending_.empty() ? INT64_MAX : pending_.front().sample;
}

int64_t SpeakerRenderer::NextOff() const {
  for (const Change& c : pending_)
    if (c.hz == 0) return c.sample;
  return INT64_MAX;
}

void SpeakerRenderer::MoveTo(int64_t sample) {
  if (!Quiet()) return;
  position_ = std::min(sample, NextChange());
}

void SpeakerRenderer::ApplyDue() {
  while (!pending_.empty() && pending_.front().sample <= position_) {
    const uint16_t hz = pending_.front().hz;
    pending_.pop_front();
    // A tone starts afresh only from silence; a new frequency while
    // sounding keeps the wave's phase and the fade.
    if (hz_ == 0 && hz != 0) {
      tone_start_ = position_;
      phase_ = 0;
    }
    hz_ = hz;
  }
}

void SpeakerRenderer::Render(int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i, ++position_) {
    ApplyDue();
    if (hz_ == 0) {
      out[i] = 0;
      continue;
    }
    // Fade: 1/(kRamp+1) in the first and last sample of the tone, rising to
    // full over kRamp samples.
    const int64_t fade_in = position_ - tone_start_ + 1;
    const int64_t off = NextOff();
    const int64_t fade_out = off == INT64_MAX ? INT64_MAX : off - position_;
    const int64_t level = std::min<int64_t>({kRamp + 1, fade_in, fade_out});
    // The square wave averaged over the sample (high minus low time), so a
    // step inside a sample gives an intermediate value rather than aliasing.
    const int64_t high = HighPart(phase_ + hz_) - HighPart(phase_);
    const int64_t wave = 2 * high - hz_;  // -hz .. hz
    out[i] = static_cast<int16_t>(kAmplitude * wave * level / (int64_t{hz_} * (kRamp + 1)));
    phase_ = static_cast<int32_t>((phase_ + hz_) % kCycle);
  }
}

}  // namespace demolib::detail
