#include "run/interrupt.h"

#include <atomic>
#include <csignal>

#include "machine/machine.h"

namespace demolib::detail {
namespace {

std::atomic<bool> g_interrupt{false};

void OnSignal(int) {
  g_interrupt.store(true);
  RaiseAttention();
}

}  // namespace

void ClearInterrupt() { g_interrupt.store(false); }

// Without SA_RESTART, so that a call blocked in the kernel returns with
// EINTR and the run ends instead of waiting on.
void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

void RequestInterrupt() {
  g_interrupt.store(true);
  RaiseAttention();
}

bool InterruptRequested() { return g_interrupt.load(); }

}  // namespace demolib::detail
