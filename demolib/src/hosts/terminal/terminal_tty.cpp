// SPDX-License-Identifier: MIT
// Terminal modes and their restoration. What runs on a fatal signal may only
// use async-signal-safe calls, so the restoring sequence is built up front
// and everything below RestoreNow sticks to write, tcsetattr, dup2, lseek,
// read, close and sigaction.
#include "hosts/terminal/terminal_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "run/emergency.h"

namespace demolib::terminal {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// Signals whose default action ends the process at once.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP};
constexpr size_t kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

struct State {
  std::atomic<bool> active{false};
  termios saved{};
  char restore[160] = {};
  size_t restore_length = 0;
  int saved_stderr = -1;  // the real standard error while it is held back
  int held_stderr = -1;   // the memory file that holds it
  struct sigaction old_actions[kFatalCount] = {};
  std::terminate_handler old_terminate = nullptr;
  bool atexit_registered = false;
  int emergency = -1;  // the restoration as an emergency action
};

State g;
// Set when the run is cut short: a terminal that does not read is then
// given up on instead of waited for.
std::atomic<bool> g_hurry{false};

void WriteRaw(int fd, const char* data, size_t size) {
  while (size > 0) {
    if (g_hurry.load()) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLOUT)) return;
    }
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Puts standard error back and copies out what it held.
void ReleaseStderr() {
  if (g.saved_stderr < 0) return;
  dup2(g.saved_stderr, STDERR_FILENO);
  close(g.saved_stderr);
  g.saved_stderr = -1;
  if (g.held_stderr < 0) return;
  lseek(g.held_stderr, 0, SEEK_SET);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(g.held_stderr, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteRaw(STDERR_FILENO, buffer, static_cast<size_t>(n));
  }
  close(g.held_stderr);
  g.held_stderr = -1;
}

// Async-signal-safe.
void RestoreNow() {
  if (!g.active.exchange(false)) return;
  WriteRaw(kOut, g.restore, g.restore_length);
  tcsetattr(kIn, TCSANOW, &g.saved);
  ReleaseStderr();
}

// The modes first: they matter most, and a stuck terminal takes them
// without reading anything.
void RestoreInHaste(void*) {
  g_hurry.store(true);
  if (g.active.load()) tcsetattr(kIn, TCSANOW, &g.saved);
  RestoreNow();
}

void OnFatalSignal(int sig) {
  RestoreNow();
  // Hand the signal on to what was there before (the default action, or a
  // sanitizer's report), which runs when this handler returns.
  for (size_t i = 0; i < kFatalCount; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g.old_actions[i], nullptr);
  raise(sig);
}

void OnTerminate() {
  RestoreNow();
  if (g.old_terminate) g.old_terminate();
  std::abort();
}

void OnExit() { RestoreNow(); }

void Append(const char* text) {
  const size_t length = std::strlen(text);
  if (g.restore_length + length > sizeof g.restore) return;
  std::memcpy(g.restore + g.restore_length, text, length);
  g.restore_length += length;
}

// Whether standard error reaches the same terminal as standard output.
bool StderrIsTheTerminal() {
  if (!isatty(STDERR_FILENO)) return false;
  struct stat out {
  }, err{};
  if (fstat(kOut, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_rdev == err.st_rdev;
}

// Every key comes through as it is: no line editing, no echo, Ctrl+C,
// Ctrl+\ and Ctrl+Z as codes instead of signals, Ctrl+S and Ctrl+Q as
// codes instead of flow control, Enter as carriage return. Output keeps
// its processing, so stray lines still start at the left.
bool EnterRawMode(std::string& why) {
  if (tcgetattr(kIn, &g.saved) != 0) {
    why = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  termios raw = g.saved;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(kIn, TCSANOW, &raw) != 0) {
    why = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Every way out restores the terminal: fatal signals, std::terminate, exit,
// and a sanitizer's report.
void CatchEveryExit() {
  for (size_t i = 0; i < kFatalCount; ++i) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kFatalSignals[i], &action, &g.old_actions[i]);
  }
  g.old_terminate = std::set_terminate(OnTerminate);
  if (!g.atexit_registered) {
    std::atexit(OnExit);
    g.atexit_registered = true;
  }
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer's report ends the process without exit handlers.
  __sanitizer_set_death_callback(OnExit);
#endif
  // So does the run's watchdog, or a second signal.
  g.emergency = detail::AddEmergencyAction(RestoreInHaste, nullptr);
}

// Messages on standard error wait in memory while the picture is up.
void HoldStderr() {
  if (!StderrIsTheTerminal()) return;
  const int held = memfd_create("held-stderr", MFD_CLOEXEC);
  const int saved = held >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
  if (saved >= 0 && dup2(held, STDERR_FILENO) >= 0) {
    g.held_stderr = held;
    g.saved_stderr = saved;
  } else {
    if (saved >= 0) close(saved);
    if (held >= 0) close(held);
  }
}

}  // namespace

bool EnterTty(const TtyOptions& options, std::string& why) {
  if (g.active.load()) {
    why = "the terminal display is already running";
    return false;
  }
  if (!EnterRawMode(why)) return false;
  // The way back: CAN ends an escape sequence that a fatal exit may have
  // cut short, then colours, synchronised update, cursor shape and
  // visibility, images, and the normal screen with its cursor.
  g.restore_length = 0;
  Append("\x18");
  if (options.kitty_images) Append("\x1b_Ga=d,d=A\x1b\\");
  Append("\x1b[0m\x1b[?2026l\x1b[0 q\x1b[?25h\x1b[?1049l");
  CatchEveryExit();
  HoldStderr();
  g.active.store(true);
  // The alternate screen keeps the shell's screen as it was; the picture
  // starts on a cleared one without a cursor.
  static const char kEnter[] = "\x1b[?1049h\x1b[0m\x1b[?25l\x1b[2J";
  WriteRaw(kOut, kEnter, sizeof kEnter - 1);
  return true;
}

bool TtyActive() { return g.active.load(); }

bool StderrHeldBack() { return g.saved_stderr >= 0; }

void LeaveTty() {
  const bool was_active = g.active.load();
  RestoreNow();
  if (!was_active) return;
  for (size_t i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &g.old_actions[i], nullptr);
  std::set_terminate(g.old_terminate);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(nullptr);
#endif
  detail::RemoveEmergencyAction(g.emergency);
  g.emergency = -1;
}

bool WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(kOut, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{kOut, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace demolib::terminal
