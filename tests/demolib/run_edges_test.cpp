// SPDX-License-Identifier: MIT
// The run under hostile conditions: outputs that cannot be written, closed
// standard descriptors, displays that show nothing, signals, memory, and a
// Ctrl-Break noted before the program switched its check off.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "demolib/console.h"
#include "demolib/keyboard.h"
#include "run.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// DEMOS_BINARY_DIR has to be a string literal from the build, since it is joined to the rest of
// the path at compile time.
const std::string kGlowblobs = DEMOS_BINARY_DIR "/glowblobs/glowblobs";

// Sorted because a directory iterator gives its entries in no fixed order. Links count by their
// own name, so comparing the whole list finds a leftover temporary file as well as a missing
// entry.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The program's own lines (a sanitizer may add its report after them).
size_t ProgramLines(const std::string& err) {
  size_t lines = 0;
  // A match counts only at the start of the text or just after a line break, so "glowblobs: x
  // glowblobs: y" is one line. The test for 0 comes first, or err[at - 1] would read before the
  // string; ++at steps past the match so that the search moves on.
  for (size_t at = 0; (at = err.find("glowblobs: ", at)) != std::string::npos; ++at)
    lines += at == 0 || err[at - 1] == '\n';
  return lines;
}

}  // namespace

// Two kinds of failure: the folder "missing" is never created, so the file cannot be opened there,
// while a link to /dev/full can be opened but fails each write for lack of space. Either way the
// run must end with 73 and exactly the one line of its case, so a second message would fail the
// comparison too.
TEST(FailedOutput, ExitsSeventyThreeWithOneLineAndLeavesNoFile) {
  struct Case {
    const char* name;
    std::string option;
    const char* line;  // the one line on standard error
  };
  const Case cases[] = {
      {"shot into a missing folder", "--shot=5:missing/a.png",
       "glowblobs: cannot write missing/a.png: No such file or directory\n"},
      {"text shot into a missing folder", "--shot=end:missing/a.txt",
       "glowblobs: cannot write missing/a.txt: No such file or directory\n"},
      {"picture onto a full device", "--shot=5:full.png",
       "glowblobs: cannot write full.png: No space left on device\n"},
      {"text screen onto a full device", "--shot=end:full.txt",
       "glowblobs: cannot write full.txt: No space left on device\n"},
      {"sound onto a full device", "--audio-out=full.wav",
       "glowblobs: cannot write full.wav: No space left on device\n"},
      {"sound into a missing folder", "--audio-out=missing/s.wav",
       "glowblobs: cannot write missing/s.wav: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // Made anew for each case: create_symlink throws if the name is already there, so the loop
    // needs a folder emptied of the last case's links.
    const fs::path dir = FreshDir("failed_output");
    for (const char* name : {"full.png", "full.txt", "full.wav"})
      fs::create_symlink("/dev/full", dir / name);
    const ChildResult r = RunChild(kGlowblobs, {"--display=none", "--keys=10:a", c.option}, dir);
    EXPECT_EQ(r.exit_code, 73) << c.name;
    EXPECT_EQ(r.err, c.line) << c.name;
    // Just the three links remain: no temporary file was left beside them, and the failed write
    // did not take a link away.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"full.png", "full.txt", "full.wav"})) << c.name;
  }
}

TEST(FailedOutput, ASoundFileThatFillsTheDiskMidRunIsRemoved) {
  const fs::path dir = FreshDir("sound_full");
  // The file may grow to 64 KiB; the run's sound is over 500 KiB.
  const ChildResult r = RunChild(
      kGlowblobs, {"--display=none", "--keys=10:a", "--shot=end:end.txt", "--audio-out=s.wav"}, dir,
      [] {
        // By default this signal kills a process that writes past its file size limit. Ignored,
        // the write fails with EFBIG instead, which is the "File too large" expected below.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65536, 65536};
        // The limit holds for each file by itself, not for their sum, so the small end.txt can
        // still be written in full.
        setrlimit(RLIMIT_FSIZE, &limit);
      });
  EXPECT_EQ(r.exit_code, 73);
  EXPECT_EQ(r.err, "glowblobs: cannot write s.wav: File too large\n");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"end.txt"}));  // the rest of the run stands
}

// The shot is asked for under the link's name. It must arrive in old.txt, where the link points,
// with link.txt still a link; replacing the link itself would leave "old" in the target. The list
// of names at the end also rules out a leftover temporary file.
TEST(FailedOutput, AWrittenFileReplacesTheOldOneWholeAndKeepsItsLink) {
  const fs::path dir = FreshDir("replace");
  WriteFile(dir / "old.txt", "old");
  fs::create_symlink("old.txt", dir / "link.txt");
  const ChildResult r =
      RunChild(kGlowblobs, {"--display=none", "--keys=10:a", "--shot=end:link.txt"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  TextShot shot;
  EXPECT_TRUE(ReadTextShot(dir / "old.txt", shot));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"link.txt", "old.txt"}));
}

// A newly opened file gets the lowest free descriptor number. With standard error closed, the
// sound file could become number 2 and receive the messages meant for the terminal. The same run
// is made with the descriptors open and closed, and the two sound files must match byte for byte.
TEST(StandardDescriptors, AClosedStandardErrorDoesNotLandInTheSoundFile) {
  // The unreachable shot makes the run say so on standard error.
  const std::vector<std::string> args{"--display=none", "--keys=10:a", "--shot=999999:never.png",
                                      "--audio-out=s.wav"};
  const fs::path open_dir = FreshDir("stderr_open");
  const ChildResult reference = RunChild(kGlowblobs, args, open_dir);
  // The reference must fail and say so; without a message on standard error the comparison below
  // would prove nothing.
  ASSERT_EQ(reference.exit_code, 73);
  ASSERT_NE(reference.err, "");
  const fs::path closed_dir = FreshDir("stderr_closed");
  const ChildResult closed = RunChild(kGlowblobs, args, closed_dir, [] {
    // With 0 and 2 both free, the first file opened would take 0 and the second 2.
    close(STDERR_FILENO);
    close(STDIN_FILENO);
  });
  EXPECT_EQ(closed.exit_code, 73);
  EXPECT_EQ(ReadFile(closed_dir / "s.wav"), ReadFile(open_dir / "s.wav"));
}

TEST(DisplayChoice, ADriverThatShowsNothingOrADisplayThatCannotOpenIsNoWindow) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing. It is handed to
    // RunChild to set the variables for the child.
    void (*environment)();
    std::vector<std::string> args;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"the dummy driver",
       [] {
         // Both are cleared so that a real display on the machine running the test has no part in
         // the result.
         unsetenv("DISPLAY");
         unsetenv("WAYLAND_DISPLAY");
         setenv("SDL_VIDEODRIVER", "dummy", 1);
       },
       {},
       {"SDL_VIDEODRIVER=dummy shows nothing", "--display=terminal", "--display=none"}},
      {"the offscreen driver",
       [] {
         unsetenv("DISPLAY");
         unsetenv("WAYLAND_DISPLAY");
         setenv("SDL_VIDEODRIVER", "offscreen", 1);
       },
       {},
       {"shows nothing", "--display=none"}},
      {"a display that is not there, chosen automatically",
       [] {
         setenv("DISPLAY", ":9999", 1);
         unsetenv("WAYLAND_DISPLAY");
         unsetenv("SDL_VIDEODRIVER");
       },
       {},
       {"cannot open display :9999", "--display=terminal", "--display=none"}},
      {"a display that is not there, asked for",
       [] {
         // The same setting as the case above, now with the window asked for by option: an
         // explicit request must fail with the same code and the same advice as the automatic
         // choice.
         setenv("DISPLAY", ":9999", 1);
         unsetenv("WAYLAND_DISPLAY");
         unsetenv("SDL_VIDEODRIVER");
       },
       {"--display=window"},
       {"cannot open display :9999", "--display=terminal", "--display=none"}},
  };
  for (const Case& c : cases) {
    const fs::path dir = FreshDir("display_choice");
    const ChildResult r = RunChild(kGlowblobs, c.args, dir, c.environment);
    EXPECT_EQ(r.exit_code, 69) << c.name << ": " << r.err;
    EXPECT_EQ(ProgramLines(r.err), 1u) << c.name << ": " << r.err;
    for (const std::string& part : c.told)
      EXPECT_NE(r.err.find(part), std::string::npos) << c.name << ": " << r.err;
  }
}

TEST(CtrlBreak, NotedBeforeTheCheckWentOffReadsAsCodeThree) {
  // Static because the body is a lambda without captures; -1 stands for no key read.
  static int read = -1;
  // The break comes at tick 0, before the program's own code switches the
  // check off.
  EXPECT_EQ(RunBody({"--keys=0:ctrl-break"},
                    [] {
                      demolib::SetBreakCheck(false);
                      demolib::WriteEmpty();  // must not act on it now
                      // KeyPressed is asked first, so an empty queue gives -1 and a failed
                      // expectation rather than a ReadKey with nothing to read.
                      read = demolib::KeyPressed() ? demolib::ReadKey() : -1;
                    }),
            0);
  EXPECT_EQ(read, 3);
  const fs::path dir = FreshDir("early_break");
  const ChildResult r = RunChild(kGlowblobs, {"--display=none", "--keys=0:ctrl-break"}, dir);
  // Here the break is not what ends the program: the code is 0, not the 255 that replay_test.cpp
  // expects when Ctrl-Break ends pointcloud.
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// With SA_RESTART a blocked system call would resume after the handler returns, and the run would
// not get to act on the signal. Calling sigaction with a null new action only reads the current
// one, and it is done inside the body, while the run's own handlers are in place.
TEST(Signals, HandlersDoNotRestartABlockedCall) {
  static struct sigaction seen[3];
  ASSERT_EQ(RunBody({},
                    [] {
                      sigaction(SIGINT, nullptr, &seen[0]);
                      sigaction(SIGTERM, nullptr, &seen[1]);
                      sigaction(SIGHUP, nullptr, &seen[2]);
                    }),
            0);
  for (const auto& action : seen) {
    EXPECT_NE(action.sa_handler, SIG_DFL);
    EXPECT_EQ(action.sa_flags & SA_RESTART, 0);
  }
}

// The exception is thrown straight from the body, so no memory really has to run out. The run must
// turn it into exit code 203 and these two lines. Capturing starts before the run, or its report
// would go past the comparison.
TEST(OutOfMemory, AnyFailedAllocationIsRunTimeError203) {
  testing::internal::CaptureStderr();
  const int code = RunBody({}, [] { throw std::bad_alloc(); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 203);
  EXPECT_EQ(err, "test: out of memory\nRuntime error 203 at 0000:0000.\n");
}
