// SPDX-License-Identifier: MIT
// How a run ends when asked: the watchdog that ends a run stuck where it
// cannot see the request, the second signal that ends it at once, and the
// emergency actions both run. Each case runs in a child process, which the
// watchdog and the signals end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "demolib/vga.h"
#include "run.h"
#include "run/emergency.h"
#include "run/interrupt.h"
#include "run/output_file.h"
#include "run/replay.h"

namespace {

using testing_support::FreshDir;
using testing_support::ReadFile;
using testing_support::RunBody;

int g_marks = -1;          // the child's pipe for what its emergency actions did
std::string g_sound_file;  // where the stuck run writes its sound

void Mark(void* text) {
  const char* s = static_cast<const char*>(text);
  if (write(g_marks, s, strlen(s)) < 0) {}
}

// A program stuck where it never makes a service call (as one inside a
// host library that never returns), so it cannot act on a request.
void Stuck() {
  for (;;) pause();
}

void Animating() {
  for (;;) demolib::WaitRetrace();
}

struct Outcome {
  int code = -1;
  double seconds = 0;
  std::string marks, err;
};

// Runs child in a child process with its standard error in a file and the
// given signals sent to it after their delays (ms from the start).
Outcome InChild(void (*child)(), std::initializer_list<int> signal_delays_ms) {
  const auto dir = FreshDir("shutdown");
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    g_marks = fds[1];
    if (!std::freopen((dir / "err").c_str(), "w", stderr)) _exit(120);
    child();
    _exit(121);
  }
  close(fds[1]);
  for (const int ms : signal_delays_ms) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
    kill(pid, SIGTERM);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {}
  Outcome out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.marks.append(buffer, n);
  close(fds[0]);
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  out.err = ReadFile(dir / "err");
  return out;
}

void RunStuckWithActions() {
  static char first[] = "first ", second[] = "second ", removed[] = "removed ";
  demolib::detail::AddEmergencyAction(Mark, first);
  const int gone = demolib::detail::AddEmergencyAction(Mark, removed);
  demolib::detail::AddEmergencyAction(Mark, second);
  demolib::detail::RemoveEmergencyAction(gone);
  RunBody({"--audio-out=" + g_sound_file}, Stuck);
}

std::string g_replay_file;
std::string g_replay_keys = "0:a,0:b";

void RunStuckSavingItsReplay() {
  RunBody({"--save-replay=" + g_replay_file, "--keys=" + g_replay_keys}, Stuck);
}

// Cut short, a run still leaves its replay: the log to the tick it reached,
// written as the run would have written it, however long.
TEST(Shutdown, WatchdogLeavesTheReplayOfAStuckRun) {
  std::string many;
  for (int i = 0; i < 2345; ++i) many += (i ? ",0:" : "0:") + std::string(1, "ab z~"[i % 5]);
  for (const std::string& keys : {std::string("0:a,0:b"), many}) {
    const auto dir = FreshDir("cut_replay");
    g_replay_file = (dir / "cut.replay").string();
    g_replay_keys = keys;
    const Outcome out = InChild(RunStuckSavingItsReplay, {100});
    EXPECT_EQ(out.code, 255);
    demolib::detail::Replay replay{"test", std::nullopt, {}, 0, false};
    std::string error;
    ASSERT_TRUE(demolib::ParseKeyList(keys, replay.keys, error)) << error;
    EXPECT_EQ(ReadFile(dir / "cut.replay"), demolib::detail::FormatReplay(replay));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1) << "a temporary file is left";
  }
  g_replay_keys = "0:a,0:b";
}

// The emergency writer keeps the rule of the other outputs: a FIFO is
// written directly (and never waited for), and its temporary file is
// created afresh, never through a link planted at its name.
std::string g_victim;
void RunStuckWithALinkPlanted() {
  const std::filesystem::path replay = g_replay_file;
  const auto temporary = replay.parent_path() / ("." + replay.filename().string() + "." +
                                                 std::to_string(getpid()) + ".cut.part");
  std::filesystem::create_symlink(g_victim, temporary);
  RunStuckSavingItsReplay();
}

TEST(Shutdown, EmergencyReplayWritesAFifoDirectlyAndFollowsNoLink) {
  const auto dir = FreshDir("cut_replay_odd");
  g_replay_file = (dir / "fifo.replay").string();
  ASSERT_EQ(mkfifo(g_replay_file.c_str(), 0600), 0);
  Outcome out = InChild(RunStuckSavingItsReplay, {100});
  EXPECT_EQ(out.code, 255);
  EXPECT_LT(out.seconds, 4.0);
  EXPECT_TRUE(std::filesystem::is_fifo(g_replay_file)) << "the FIFO was replaced";

  g_replay_file = (dir / "cut.replay").string();
  g_victim = (dir / "victim").string();
  testing_support::WriteFile(g_victim, "precious");
  out = InChild(RunStuckWithALinkPlanted, {100});
  EXPECT_EQ(out.code, 255);
  EXPECT_EQ(ReadFile(g_victim), "precious");
  EXPECT_EQ(ReadFile(g_replay_file),
            "test replay 1\nseed clock\nclock virtual\nkeys 0:a,0:b\nlast 0\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().extension(), entry.path().filename() == "victim" ? "" : ".replay")
        << entry.path();
}

// A WAV whose RIFF and data sizes are those of the file.
void ExpectWholeWav(const std::filesystem::path& path) {
  const std::string bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 44u) << path;
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(4), bytes.size() - 8);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(le32(data + 4), bytes.size() - data - 8);
}

size_t Entries(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Cut short, the sound file is left whole (its header says the sound so
// far), not its temporary file.
TEST(Shutdown, WatchdogEndsAStuckRunAfterTheBoundWithTheEmergencyActions) {
  const auto dir = FreshDir("cut_sound");
  g_sound_file = (dir / "cut.wav").string();
  const Outcome out = InChild(RunStuckWithActions, {100});
  EXPECT_EQ(Entries(dir), 1u) << "a temporary file is left";
  ExpectWholeWav(dir / "cut.wav");
  EXPECT_EQ(out.code, 255);
  // The normal path had its two seconds, and no more than a little over.
  EXPECT_GE(out.seconds, 1.9);
  EXPECT_LT(out.seconds, 4.0);
  EXPECT_EQ(out.marks, "second first ");  // newest first, each once
  EXPECT_NE(out.err.find("test: the run did not end within 2 seconds"), std::string::npos)
      << out.err;
}

// A second signal (as timeout and service managers send one a moment after
// the first) shortens the bound; a third ends the run there and then. Both
// leave the sound file whole.
TEST(Shutdown, SecondSignalShortensTheBoundAndAThirdEndsTheRunAtOnce) {
  const struct {
    std::initializer_list<int> signals_ms;
    double at_least, below;
    const char* line;  // on standard error, or none
  } cases[] = {
      {{100, 300}, 0.75, 1.4, "test: the run did not end at the second request; stopped"},
      {{100, 300, 400}, 0.35, 0.9, nullptr},
  };
  for (const auto& c : cases) {
    const auto dir = FreshDir("cut_sound");
    g_sound_file = (dir / "cut.wav").string();
    const Outcome out = InChild(RunStuckWithActions, c.signals_ms);
    EXPECT_EQ(out.code, 255);
    EXPECT_GE(out.seconds, c.at_least);
    EXPECT_LT(out.seconds, c.below);
    EXPECT_EQ(out.marks, "second first ");
    if (c.line)
      EXPECT_NE(out.err.find(c.line), std::string::npos) << out.err;
    else
      EXPECT_EQ(out.err.find("did not end"), std::string::npos) << out.err;
    EXPECT_EQ(Entries(dir), 1u) << "a temporary file is left";
    ExpectWholeWav(dir / "cut.wav");
  }
}

// A file that cannot be made whole is removed, and standard error says
// which and why.
std::string g_cut_file;
void RunStuckWritingAFile() {
  RunBody({}, [] {
    static demolib::detail::OutputFile file;
    std::string error;
    if (!file.Open(g_cut_file, error) || !file.Write("half", 4, error)) _exit(122);
    Stuck();
  });
}

TEST(Shutdown, FileCutShortIsRemovedWithALine) {
  const auto dir = FreshDir("cut_file");
  g_cut_file = (dir / "x.bin").string();
  const Outcome out = InChild(RunStuckWritingAFile, {100, 150, 200});
  EXPECT_EQ(out.code, 255);
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the file or its temporary is left";
  EXPECT_NE(out.err.find("test: removed " + g_cut_file +
                         ": the run was stopped before the file was complete\n"),
            std::string::npos)
      << out.err;
}

// A run that ends on its own after the request leaves the watchdog with
// nothing to do: the process lives on (a test process runs several runs).
void RunAnimatingThenLiveOn() {
  static char text[] = "fired ";
  demolib::detail::AddEmergencyAction(Mark, text);
  const int code = RunBody({}, Animating);
  timespec rest{3, 0};
  while (nanosleep(&rest, &rest) != 0) {}
  _exit(code == 255 ? 0 : 50);
}

TEST(Shutdown, RunThatEndsOnTheRequestIsNotCutShort) {
  const Outcome out = InChild(RunAnimatingThenLiveOn, {100});
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.marks, "");
}

// Outputs being finished after the request (an encoder's backlog): the
// watchdog waits while they make progress, and ends the run two seconds
// after the last.
int g_progress_ms = 0;  // for how long the outputs make progress

void RunFinishingOutputs() {
  // No service call, which would end the run on the request.
  RunBody({}, [] {
    while (!demolib::detail::InterruptRequested())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    demolib::detail::AwaitOutputs(true);
    for (int ms = 0; ms < g_progress_ms; ms += 100) {
      demolib::detail::NoteOutputProgress();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Stuck();  // no progress from here on
  });
}

TEST(Shutdown, WatchdogWaitsForOutputsThatMakeProgress) {
  for (const int progress_ms : {0, 3500}) {
    g_progress_ms = progress_ms;
    const Outcome out = InChild(RunFinishingOutputs, {100});
    EXPECT_EQ(out.code, 255);
    EXPECT_NE(out.err.find("did not end within 2 seconds"), std::string::npos) << out.err;
    // The bound, counted from the last progress.
    const double expected = 0.1 + progress_ms / 1000.0 + 2.0;
    EXPECT_GE(out.seconds, expected - 0.2) << progress_ms;
    EXPECT_LT(out.seconds, expected + 2.0) << progress_ms;
  }
}

}  // namespace
