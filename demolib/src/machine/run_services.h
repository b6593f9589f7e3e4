// SPDX-License-Identifier: MIT
// What the machine asks of the run that drives it, as one interface: the
// clock, the ends of a program, the speaker's listeners and the writer's
// pace. The machine only calls down through this; the run installs its
// side (InstallRunServices) and the dependency runs one way. With none
// installed the machine runs alone on its virtual clock: nothing listens,
// no tick happens, and an end throws MachineStopped.
#pragma once
#include <cstdint>
#include <string>

#include "hardware/time.h"

namespace demolib::detail {

class RunServices {
 public:
  virtual ~RunServices() = default;

  // The clock: virtual under --display=none, real otherwise.
  virtual Time Now() = 0;
  virtual bool ClockIsReal() = 0;
  // Moves the clock to target, handling every tick passed on the way (keys
  // scheduled for it, shots, presentation).
  virtual void AdvanceTo(Time target) = 0;
  // Real time: handles the ticks that have passed, without sleeping.
  virtual void PumpNow() = 0;
  // When a key read with an empty queue should look again: the next
  // scheduled key's tick (virtual clock), the next tick (real time), or -1:
  // no key will come.
  virtual Time NextKeyTime() = 0;

  // Ends the program at the next service call when the host asked (window
  // closed, SIGINT, SIGTERM): exit code 255.
  virtual void CheckInterrupt() = 0;
  // The ends of a program the machine decides on: a Ctrl-Break, a
  // run-time error (the public ExitProgram and RunError).
  [[noreturn]] virtual void Exit(uint8_t code) = 0;
  [[noreturn]] virtual void RunError(uint8_t code, const std::string& cause, uint16_t segment,
                                     uint16_t offset) = 0;

  // Every service call notes itself (NoteCall in machine.h): whether it was
  // a key read, and that it is not a Delay or a tone change.
  virtual void NoteCallAttended(bool key_read) = 0;
  // The clock as the program sees it: a call that follows a tone change or
  // a Delay directly starts when that one ended.
  virtual Time ProgramNow() = 0;
  // A Delay or a tone change ends at t on the program's clock.
  virtual void NoteCallEnd(Time t) = 0;

  // The speaker's changes, for the audio sinks.
  virtual void SpeakerEvent(Time time, uint16_t hz) = 0;
  // After each flight step of the writer: in real time a pause on a steady
  // beat, so that a person can see the letters fly; nothing headless.
  virtual void PaceFlightStep() = 0;
};

// The run the machine calls: the installed one, or the machine's own.
RunServices& TheRun();
// nullptr puts the machine's own back.
void InstallRunServices(RunServices* run);

// The ends as the machine's services call them: never returning, even if
// a run's Exit or RunError did.
[[noreturn]] void EndProgram(uint8_t code);
[[noreturn]] void StopWithError(uint8_t code, const std::string& cause, uint16_t segment,
                                uint16_t offset);

// How an end reaches a caller when the machine runs alone.
struct MachineStopped {
  int code;
  std::string cause;  // a run-time error's, empty for an exit
};

}  // namespace demolib::detail
