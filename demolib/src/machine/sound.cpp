// The PC speaker and the delay. Every tone change is stamped with the clock
// so that the audio backends can render it with sample accuracy.
#include "demolib/sound.h"

#include "machine/machine.h"

namespace demolib {

using detail::M;

namespace {

// The clock as the program sees it: a call that follows a tone change or a
// Delay directly starts when that one ended. In real time the clock runs on
// while the platform works inside a call (the sound backends, a frame
// presented during a delay), and a 1 ms click must stay 1 ms.
detail::Time ProgramNow() {
  const detail::Time now = detail::Now();
  const detail::Time end = M().call_end;
  return end >= 0 && end < now ? end : now;
}

void SetTone(uint16_t hz) {
  detail::CheckInterrupt();
  detail::Machine& m = M();
  const detail::Time now = ProgramNow();
  detail::NoteCall(false);
  if (m.tone_hz == hz) return;
  m.tone_hz = hz;
  m.tones.push_back({now, hz});
  detail::SpeakerEvent(now, hz);
  m.call_end = now;
}

}  // namespace

void ToneOn(uint16_t hz) { SetTone(hz); }
void ToneOff() { SetTone(0); }

void Delay(uint16_t ms) {
  detail::CheckInterrupt();
  const detail::Time end = ProgramNow() + ms * detail::kUnitsPerMs;
  detail::NoteCall(false);
  detail::AdvanceTo(end);
  M().call_end = end;
}

}  // namespace demolib
