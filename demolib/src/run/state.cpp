// The run's state and the machine it runs.
#include "run/state.h"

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

Machine& M() {
  static Machine machine;
  return machine;
}

Time Now() { return R().real_time ? RealNow() : M().now; }

bool ClockIsReal() { return R().real_time; }

int64_t CurrentTick() { return R().last_tick; }

void ResetRunState(void (*reset_program)()) {
  R() = Run{};
  M() = Machine{};
  FrameBuffer.fill(0);
  ClearInterrupt();
  RaiseAttention();
  if (reset_program) reset_program();
}

}  // namespace detail
}  // namespace demolib
