// SPDX-License-Identifier: MIT
// The terminal's modes come back on every way out: each case runs in a
// child process on a pseudo-terminal of its own, enters the display's modes
// and leaves by one exit path; the parent reads what the child wrote and
// compares the terminal's modes with those from before.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include "hosts/terminal/terminal_tty.h"

namespace dt = demolib::terminal;

namespace {

enum class Exit { Normal, ExitCall, Terminate, Abort, Segfault, Quit };

[[noreturn]] void Leave(Exit how) {
  switch (how) {
    case Exit::Normal: dt::LeaveTty(); std::_Exit(0);
    case Exit::ExitCall: std::exit(3);
    case Exit::Terminate: std::terminate();
    case Exit::Abort: std::abort();
    case Exit::Segfault: std::raise(SIGSEGV); break;
    case Exit::Quit: std::raise(SIGQUIT); break;
  }
  std::_Exit(99);
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

struct Outcome {
  std::string output;
  bool modes_restored = false;
};

Outcome RunChild(Exit how) {
  Outcome outcome;
  int master = -1;
  std::fflush(nullptr);
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    char go;
    if (read(STDIN_FILENO, &go, 1) != 1) std::_Exit(97);  // the parent has read the modes
    std::string why;
    if (!dt::EnterTty({}, why)) std::_Exit(98);
    std::fputs("held back\n", stderr);  // standard error is the same terminal
    dt::WriteAll("\x1b[38;2;1;2;3mpicture");
    Leave(how);
  }
  termios before{};
  // The pseudo-terminal's modes before the child changes them.
  tcgetattr(master, &before);
  if (write(master, "\n", 1) != 1) return outcome;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the child has gone and closed its side
    outcome.output.append(buffer, static_cast<size_t>(n));
    // Read the modes while the child's side is still open: after the last
    // byte of the way back they must be the old ones again.
    termios now{};
    if (outcome.output.find("held back") != std::string::npos && tcgetattr(master, &now) == 0)
      outcome.modes_restored = SameModes(before, now);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return outcome;
}

TEST(TerminalModes, RestoredOnEveryExitPath) {
  const struct {
    Exit how;
    const char* name;
  } cases[] = {
      {Exit::Normal, "normal end"},        {Exit::ExitCall, "exit()"},
      {Exit::Terminate, "std::terminate"}, {Exit::Abort, "abort"},
      {Exit::Segfault, "SIGSEGV"},         {Exit::Quit, "SIGQUIT"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunChild(c.how);
    const std::string& out = outcome.output;
    const size_t enter = out.find("\x1b[?1049h");
    const size_t picture = out.find("picture");
    const size_t back = out.find("\x1b[?1049l");
    ASSERT_NE(enter, std::string::npos) << c.name;
    ASSERT_NE(back, std::string::npos) << c.name << ": the alternate screen was not left";
    EXPECT_LT(picture, back) << c.name;
    // Colours reset and the cursor shown on the way back.
    const std::string way_back = out.substr(picture, back - picture);
    EXPECT_NE(way_back.find("\x1b[0m"), std::string::npos) << c.name;
    EXPECT_NE(way_back.find("\x1b[?25h"), std::string::npos) << c.name;
    // What went to standard error comes after the way back, not into the
    // picture.
    const size_t held = out.find("held back");
    EXPECT_GT(held, back) << c.name;
    EXPECT_TRUE(outcome.modes_restored) << c.name;
  }
}

}  // namespace
