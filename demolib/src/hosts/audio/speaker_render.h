// SPDX-License-Identifier: MIT
// The PC speaker as a signal: one renderer shared by the sound device and
// WAV files, so that both play exactly the same samples.
//
// A tone is a square wave at its frequency from the sample of its "on" to
// the sample of its "off", and nothing outside. Inside that span its first
// and last kRamp samples fade in and out, as a speaker cone softens a step:
// a click stays exactly as long as it was timed, and two clicks that follow
// each other with no gap are still heard (and counted) as two.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "hardware/time.h"

namespace demolib::detail {

inline constexpr int kSampleRate = 48000;

// The sample a clock time falls in: time * 48000 / 70,086,000, floored.
// (48000 / 70,086,000 reduces to 8 / 11681.)
inline constexpr int64_t SampleAt(Time t) {
  return t >= 0 ? t * 8 / 11681 : -((-t * 8 + 11680) / 11681);
}

class SpeakerRenderer {
 public:
  static constexpr int kAmplitude = 6000;  // of 32767: clearly heard, not harsh
  static constexpr int kRamp = 6;          // fade length at each end, 1/8 ms

  // A speaker change taking effect at sample (hz 0: off). Changes come in
  // time order; one before the render position (or before an earlier change)
  // takes effect there, late but in order, never dropped.
  void Add(int64_t sample, uint16_t hz);

  // Renders the next count samples. A change within kRamp samples after the
  // rendered span shapes its fade, so callers add changes that early.
  void Render(int16_t* out, size_t count);

  int64_t Position() const { return position_; }
  // Nothing is sounding at the render position.
  bool Quiet() const { return hz_ == 0; }
  // The sample of the earliest change not yet rendered, or INT64_MAX.
  int64_t NextChange() const;
  // Moves the render position without rendering; only while quiet, and
  // never past a pending change (it stops there).
  void MoveTo(int64_t sample);

 private:
  void ApplyDue();
  int64_t NextOff() const;

  struct Change {
    int64_t sample;
    uint16_t hz;
  };
  std::deque<Change> pending_;
  int64_t position_ = 0;
  uint16_t hz_ = 0;
  int64_t tone_start_ = 0;
  // Where the square wave is within its cycle, in 1/48000 of a cycle: it
  // advances by hz per sample, so every frequency is exact.
  int32_t phase_ = 0;
};

}  // namespace demolib::detail
