// SPDX-License-Identifier: MIT
// End requests and the shutdown watchdog. Everything a signal handler or a
// host library's error handler reaches here is async-signal-safe: atomics,
// sem_post, and the emergency exit.
#include "run/interrupt.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "machine/machine.h"
#include "run/emergency.h"
#include "run/host.h"
#include "run/messages.h"

namespace demolib::detail {
namespace {

// What the run was asked for. A SIGHUP alone is held apart: a terminal that
// hangs up sends one, and the display then reports itself lost.
constexpr int kNone = 0, kHangup = 1;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> g_request{kNone};
std::atomic<bool> g_signalled{false};

std::atomic<bool> g_cause_taken{false};
std::atomic<bool> g_cause_told{false};
char g_cause[200] = {};
char g_program[64] = "demo";

// The watchdog: armed by the first request, it waits the bound out and then
// ends the process unless the run has settled first.
sem_t g_wake;
std::atomic<bool> g_armed{false};
// Outputs being finished, and when they last made progress (the
// monotonic clock in ns).
std::atomic<bool> g_awaiting{false};
std::atomic<int64_t> g_progress_ns{0};
// When a second request came (0: none): the run finishes what it can at
// once, within the shorter bound.
std::atomic<int64_t> g_hurry_ns{0};

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

pid_t g_watchdog_pid = 0;  // the process the watchdog thread runs in

void CopyText(char* to, size_t size, const char* from) {
  size_t i = 0;
  for (; from && from[i] && i + 1 < size; ++i) to[i] = from[i];
  to[i] = '\0';
}

// Every request: the run's next service call looks, and the watchdog
// starts counting.
void Arm() {
  RaiseAttention();
  if (!g_armed.exchange(true) && g_watchdog_pid != 0) sem_post(&g_wake);
}

int ExitCodeOf(int request) { return request == kHangup ? kExitInterrupted : request; }

// Ends the process with the code of the first request; for a lost display
// with the cause's line, unless the run has written it already.
[[noreturn]] void EndLost() {
  char line[sizeof g_cause + sizeof g_program + 4] = {};
  const int code = ExitCodeOf(g_request.load());
  if (code == kExitDisplayLost && !g_cause_told.exchange(true)) {
    size_t n = 0;
    for (const char* part :
         {static_cast<const char*>(g_program), ": ", static_cast<const char*>(g_cause), "\n"})
      for (; *part && n + 1 < sizeof line; ++part) line[n++] = *part;
  }
  EmergencyExit(code, line);
}

#ifndef __EMSCRIPTEN__
timespec AtNs(int64_t ns) {
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// The moment the run is ended: the bound from the request, or the shorter
// one from a second request; outputs being finished that have moved since
// the request get that bound from their last progress (an encoder working
// through its backlog, or writing its trailer, is no hang).
int64_t DeadlineNs(int64_t armed_ns) {
  const int64_t hurry = g_hurry_ns.load();
  int64_t deadline = armed_ns + int64_t{kShutdownBoundMs} * 1'000'000;
  if (hurry != 0) deadline = std::min(deadline, hurry + int64_t{kHurryBoundMs} * 1'000'000);
  const int64_t last = g_progress_ns.load();
  if (g_awaiting.load() && last > armed_ns)
    deadline = std::max(deadline,
                        last + int64_t{hurry != 0 ? kHurryBoundMs : kShutdownBoundMs} * 1'000'000);
  return deadline;
}

void WatchdogLoop() {
  for (;;) {
    while (sem_wait(&g_wake) != 0) {}
    if (!g_armed.load()) continue;
    const int64_t armed_ns = NowNs();
    bool expired = false;
    while (g_armed.load()) {
      const int64_t deadline = DeadlineNs(armed_ns);
      if (NowNs() >= deadline) {
        expired = true;
        break;
      }
      const timespec at = AtNs(deadline);
      sem_clockwait(&g_wake, CLOCK_MONOTONIC, &at);
    }
    if (!expired || !g_armed.load()) continue;
    const int code = ExitCodeOf(g_request.load());
    if (code == kExitDisplayLost) EndLost();
    char line[320];
    if (g_hurry_ns.load() != 0)
      std::snprintf(line, sizeof line, "%s: the run did not end at the second request; stopped\n",
                    g_program);
    else
      std::snprintf(line, sizeof line, "%s: the run did not end within %d seconds; stopped\n",
                    g_program, kShutdownBoundMs / 1000);
    EmergencyExit(code, line);
  }
}

#endif

std::atomic<bool> g_continued{false};

void OnContinue(int) { g_continued.store(true); }

void OnSignal(int sig) {
  const int saved_errno = errno;
  // A second signal has the run finish at once what it can, a third ends
  // it there and then (more SIGHUPs come with a hang-up).
  const int before = g_request.load();
  if (g_signalled.exchange(true)) {
    if (sig != SIGHUP || (before != kHangup && before != kExitDisplayLost)) {
      int64_t none = 0;
      if (!g_hurry_ns.compare_exchange_strong(none, std::max<int64_t>(NowNs(), 1)))
        EmergencyExit(kExitInterrupted, nullptr);
      RaiseAttention();
      if (g_watchdog_pid != 0) sem_post(&g_wake);
    }
    errno = saved_errno;
    return;
  }
  int expected = kNone;
  g_request.compare_exchange_strong(expected, sig == SIGHUP ? kHangup : kExitInterrupted);
  Arm();
  errno = saved_errno;
}

}  // namespace

// A browser's page has no threads to spare and nothing that can hang it
// past the page's own control: no watchdog there.
void StartWatchdog(const std::string& program) {
  CopyText(g_program, sizeof g_program, program.c_str());
#ifndef __EMSCRIPTEN__
  // Once per process (a forked child has no thread of its parent's).
  if (g_watchdog_pid == getpid()) return;
  sem_init(&g_wake, 0, 0);
  // The watchdog never takes the run's signals.
  sigset_t block{}, old{};
  sigemptyset(&block);
  for (const int sig : kSignals) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  pthread_t thread{};
  const int started = pthread_create(
      &thread, nullptr,
      [](void*) -> void* {
        WatchdogLoop();
        return nullptr;
      },
      nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (started != 0) throw std::bad_alloc();
  pthread_detach(thread);
  g_watchdog_pid = getpid();
#endif
}

void ClearInterrupt() {
  g_armed.store(false);
  g_awaiting.store(false);
  g_request.store(kNone);
  g_signalled.store(false);
  g_hurry_ns.store(0);
  g_cause[0] = '\0';
  g_cause_taken.store(false);
  g_cause_told.store(false);
}

void InstallInterruptHandlers(const std::string& program) {
  StartWatchdog(program);
  // Without SA_RESTART: a call blocked in the kernel returns, so the run
  // gets to see the request sooner.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int sig : kSignals) sigaction(sig, &action, nullptr);
  struct sigaction cont {};
  cont.sa_handler = OnContinue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &cont, nullptr);
}

void RequestInterrupt() {
  int expected = kNone;
  if (!g_request.compare_exchange_strong(expected, kExitInterrupted) && expected == kHangup)
    g_request.compare_exchange_strong(expected, kExitInterrupted);
  Arm();
}

bool InterruptRequested() { return g_request.load() != kNone; }

bool HurryRequested() { return g_hurry_ns.load() != 0; }

int RequestedExit() { return ExitCodeOf(g_request.load()); }

bool HangupPending() { return g_request.load() == kHangup; }

void TellDisplayLost() {
  if (!g_cause_told.exchange(true)) Complain(g_cause);
}

void AwaitOutputs(bool waiting) { g_awaiting.store(waiting); }

void NoteOutputProgress() { g_progress_ns.store(NowNs(), std::memory_order_relaxed); }

bool TakeContinued() { return g_continued.exchange(false); }

void SettleInterrupt() {
  g_armed.store(false);
  if (g_watchdog_pid != 0) sem_post(&g_wake);
}

}  // namespace demolib::detail

namespace demolib::host {

void DisplayLost(const char* cause) {
  using namespace detail;
  if (!g_cause_taken.exchange(true)) CopyText(g_cause, sizeof g_cause, cause);
  // The first reason stands, except a SIGHUP's: that was the hang-up.
  int expected = kNone;
  if (!g_request.compare_exchange_strong(expected, kExitDisplayLost) && expected == kHangup)
    g_request.compare_exchange_strong(expected, kExitDisplayLost);
  Arm();
}

void DisplayLostNow(const char* cause) {
  DisplayLost(cause);
  detail::EndLost();
}

}  // namespace demolib::host
