// The run's state and the machine it runs.
#include "run/state.h"
#include "machine/machine.h"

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

}  // namespace detail

const Options& CurrentOptions() { return detail::R().options; }

}  // namespace demolib
