// The PC speaker and the delay. Every tone change is stamped with the clock
// so that the audio backends can render it with sample accuracy.
#include "demolib/sound.h"

#include "machine.h"

namespace demolib {

using detail::M;

namespace {

void SetTone(uint16_t hz) {
  detail::CheckInterrupt();
  detail::NoteCall(false);
  detail::Machine& m = M();
  if (m.tone_hz == hz) return;
  m.tone_hz = hz;
  const detail::Time now = detail::Now();
  m.tones.push_back({now, hz});
  detail::SpeakerEvent(now, hz);
}

}  // namespace

void ToneOn(uint16_t hz) { SetTone(hz); }
void ToneOff() { SetTone(0); }

void Delay(uint16_t ms) {
  detail::CheckInterrupt();
  detail::NoteCall(false);
  detail::AdvanceTo(detail::Now() + ms * detail::kUnitsPerMs);
}

}  // namespace demolib
