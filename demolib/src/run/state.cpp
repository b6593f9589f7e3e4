// The run's state and the machine it runs.
#include "run/state.h"

#include "demolib/runtime.h"
#include "demolib/vga.h"
#include "machine/machine.h"
#include "run/clock.h"
#include "run/interrupt.h"

namespace demolib {
namespace detail {

Run& R() {
  static Run run;
  return run;
}

Time Now() { return R().real_time ? RealNow() : M().now; }

bool ClockIsReal() { return R().real_time; }

int64_t CurrentTick() { return R().last_tick; }

namespace {

// What the machine asks of the run, answered by the run's own steps.
class RunSide final : public RunServices {
 public:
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
  R() = Run{};
  M() = Machine{};
  InstallRunServices(&g_run_side);
  FrameBuffer.fill(0);
  ClearInterrupt();
  RaiseAttention();
  if (reset_program) reset_program();
}

}  // namespace detail
}  // namespace demolib
