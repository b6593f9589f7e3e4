// SPDX-License-Identifier: MIT
// The speaker in real time: changes stamped on the run's clock by the
// program's thread, samples pulled by the audio device's thread.
//
// Every change is rendered a fixed latency after its stamp, so that when the
// device asks for a buffer every change inside it is already known: a click
// keeps its exact length whatever the buffer size. The stream position is
// tied to the host's monotonic clock; when the device's own clock has drifted
// away from it (or a callback came late), the position is set back in line,
// but only while the speaker is silent, where nobody can hear the jump.
#pragma once
#include <cstdint>
#include <mutex>

#include "hosts/audio/speaker_render.h"

namespace demolib::detail {

class SpeakerStream {
 public:
  // buffer: the samples the device asks for at a time.
  explicit SpeakerStream(int64_t buffer);

  // A change at run time t, with the host's monotonic clock now (ns).
  void Push(Time t, uint16_t hz, int64_t host_ns);
  // The run's clock skipped ns of the host's (a pause): run times map that
  // much later from now on.
  void Shift(int64_t ns);
  // Fills the device's buffer; host_ns: the monotonic clock now.
  void Fill(int16_t* out, size_t count, int64_t host_ns);
  // Every change up to run time t has been rendered (or nothing was pushed).
  bool RenderedThrough(Time t);

  int64_t Latency() const { return latency_; }
  int64_t Tolerance() const { return tolerance_; }
  // Test hooks.
  int64_t Position();

 private:
  std::mutex mutex_;
  SpeakerRenderer renderer_;
  int64_t buffer_;
  int64_t tolerance_;  // drift allowed before the position is set back in line
  int64_t latency_;    // samples from a change's stamp to its rendering
  bool anchored_ = false;
  int64_t anchor_ns_ = 0;  // the host clock at run time 0
  bool synced_ = false;
};

}  // namespace demolib::detail
