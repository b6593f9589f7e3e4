// SPDX-License-Identifier: MIT
// The emergency actions and the emergency exit.
#include "run/emergency.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace demolib::detail {
namespace {

struct Slot {
  std::atomic<EmergencyAction> action{nullptr};
  std::atomic<void*> data{nullptr};
};

constexpr int kSlots = 16;
Slot g_slots[kSlots];
std::atomic<bool> g_exiting{false};

// A terminal that does not read is given up on, not waited for.
void WriteAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLOUT)) return;
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void EmergencyLine(const char* text) { WriteAll(text); }

int AddEmergencyAction(EmergencyAction action, void* data) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].action.load() != nullptr) continue;
    g_slots[i].data.store(data);
    g_slots[i].action.store(action);
    return i;
  }
  return -1;
}

void RemoveEmergencyAction(int handle) {
  if (handle >= 0 && handle < kSlots) g_slots[handle].action.store(nullptr);
}

void EmergencyExit(int code, const char* line) {
  // Whoever comes second (the watchdog and a signal at once) waits for the
  // first to end the process.
  if (g_exiting.exchange(true))
    for (;;) pause();
  for (int i = kSlots - 1; i >= 0; --i)
    if (EmergencyAction action = g_slots[i].action.exchange(nullptr))
      action(g_slots[i].data.load());
  if (line) WriteAll(line);
  _exit(code);
}

}  // namespace demolib::detail
