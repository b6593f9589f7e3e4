// SPDX-License-Identifier: MIT
// The run's state and the machine it runs.
#include "run/state.h"

#include "demolib/runtime.h"
#include "demolib/vga.h"
#include "machine/machine.h"
#include "run/checkpoint.h"
#include "run/clock.h"
#include "run/interrupt.h"

namespace demolib {
namespace detail {

// Keeps the one Run of the process, built on first use, and connects it to the machine. The
// machine calls back through g_run_side, which forwards to the run's own functions. ResetRunState
// clears both sides, while RestartForSeek rebuilds the machine but edits the Run in place.
Run& R() {
  static Run run;
  return run;
}

// The program's clock: in real time too the virtual one, which the real
// clock paces (run/ticks.cpp).
Time Now() { return M().now; }

bool ClockIsReal() { return R().real_time; }

int64_t CurrentTick() { return R().moment.tick; }

namespace {

// What the machine asks of the run, answered by the run's own steps.
class RunSide final : public RunServices {
 public:
  // The detail:: is needed: a bare Now() would find this member and call itself for ever.
  Time Now() override { return detail::Now(); }
  bool ClockIsReal() override { return detail::ClockIsReal(); }
  void AdvanceTo(Time target) override { detail::AdvanceTo(target); }
  void PumpNow() override { detail::PumpNow(); }
  Time NextKeyTime() override { return detail::NextKeyTime(); }
  void CheckInterrupt() override { detail::CheckInterrupt(); }
  [[noreturn]] void Exit(uint8_t code) override { ExitProgram(code); }
  [[noreturn]] void RunError(uint8_t code, const std::string& cause, uint16_t segment,
                             uint16_t offset) override {
    demolib::RunError(code, cause, segment, offset);
  }
  void NoteCallAttended(bool key_read) override { detail::NoteCallAttended(key_read); }
  Time ProgramNow() override { return detail::ProgramNow(); }
  void NoteCallEnd(Time t) override { detail::NoteCallEnd(t); }
  void SpeakerEvent(Time time, uint16_t hz) override { detail::SpeakerEvent(time, hz); }
  void PaceFlightStep() override { detail::PaceFlightStep(); }
};

RunSide g_run_side;

}  // namespace

void ResetRunState(void (*reset_program)()) {
  // Assigning a new Run also destroys the old display, recorders and sound sinks, which it owns.
  R() = Run{};
  M() = Machine{};
  InstallRunServices(&g_run_side);
  FrameBuffer.fill(0);
  ClearInterrupt();
  RaiseAttention();
  if (reset_program) reset_program();
}

void RestartForSeek(int64_t target, void (*reset_program)()) {
  Run& run = R();
  // The keys: the log so far, then what was still to come.
  std::vector<ScheduledKey> keys = std::move(run.log.keys);
  keys.insert(keys.end(),
              run.options.keys.begin() + static_cast<std::ptrdiff_t>(run.moment.next_key),
              run.options.keys.end());
  run.options.keys = std::move(keys);
  run.log.keys.clear();
  run.moment.next_key = 0;
  run.log.keys_from_log = true;
  run.real_time = false;
  run.repeats_real_time = true;
  run.timeline.seek_target = target;
  run.timeline.pause_asked = false;
  run.error.clear();
  // The newest checkpoint before the target the keys still lead to, else
  // the program from its start on a fresh machine.
  if (RestoreCheckpoint(target)) return;
  Machine fresh;
  fresh.fixed_seed = M().fixed_seed;
  fresh.heap_limit = M().heap_limit;
  M() = std::move(fresh);
  FrameBuffer.fill(0);
  RaiseAttention();
  if (reset_program) reset_program();
  run.moment.tick = 0;
  run.moment.last_call_was_key_read = false;
  run.moment.call_end = -1;
  run.moment.flight_beat = -1;
  run.moment.last_tone_time = 0;
}

}  // namespace detail
}  // namespace demolib
