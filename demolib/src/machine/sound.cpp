// SPDX-License-Identifier: MIT
// The PC speaker and the delay. Every tone change is stamped with the clock
// so that the audio backends can render it with sample accuracy.
#include "demolib/sound.h"

#include "machine/machine.h"

namespace demolib {

using detail::M;

namespace {

void SetTone(uint16_t hz) {
  detail::TheRun().CheckInterrupt();
  detail::Machine& m = M();
  const detail::Time now = detail::TheRun().ProgramNow();
  detail::NoteCall(false);
  if (m.tone_hz == hz) return;
  m.tone_hz = hz;
  detail::TheRun().SpeakerEvent(now, hz);
  detail::TheRun().NoteCallEnd(now);
}

}  // namespace

void ToneOn(uint16_t hz) { SetTone(hz); }
void ToneOff() { SetTone(0); }

void Delay(uint16_t ms) {
  detail::TheRun().CheckInterrupt();
  const detail::Time end = detail::TheRun().ProgramNow() + ms * detail::kUnitsPerMs;
  detail::NoteCall(false);
  detail::TheRun().AdvanceTo(end);
  detail::TheRun().NoteCallEnd(end);
}

}  // namespace demolib
