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

void InstallInterruptHandlers() {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
}

void RequestInterrupt() {
  g_interrupt.store(true);
  RaiseAttention();
}

bool InterruptRequested() { return g_interrupt.load(); }

}  // namespace demolib::detail
