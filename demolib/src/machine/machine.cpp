// SPDX-License-Identifier: MIT
// The machine record, and the run it calls: the one installed, or its own.
#include "machine/machine.h"

#include <cstdlib>

namespace demolib::detail {

Machine& M() {
  static Machine machine;
  return machine;
}

namespace {

// The machine alone: the virtual clock moves only when a call waits, and
// nothing else happens on the way.
class Alone final : public RunServices {
 public:
  Time Now() override { return M().now; }
  bool ClockIsReal() override { return false; }
  void AdvanceTo(Time target) override {
    if (target > M().now) M().now = target;
  }
  void PumpNow() override {}
  Time NextKeyTime() override { return -1; }
  void CheckInterrupt() override {}
  [[noreturn]] void Exit(uint8_t code) override { throw MachineStopped{code, {}}; }
  [[noreturn]] void RunError(uint8_t code, const std::string& cause, uint16_t, uint16_t) override {
    throw MachineStopped{code, cause};
  }
  void NoteCallAttended(bool) override {}
  Time ProgramNow() override { return M().now; }
  void NoteCallEnd(Time) override {}
  void SpeakerEvent(Time, uint16_t) override {}
  void PaceFlightStep() override {}
};

Alone g_alone;
RunServices* g_run = &g_alone;

}  // namespace

RunServices& TheRun() { return *g_run; }

void InstallRunServices(RunServices* run) { g_run = run ? run : &g_alone; }

void EndProgram(uint8_t code) {
  TheRun().Exit(code);
  std::abort();
}

void StopWithError(uint8_t code, const std::string& cause, uint16_t segment, uint16_t offset) {
  TheRun().RunError(code, cause, segment, offset);
  std::abort();
}

}  // namespace demolib::detail
