// SPDX-License-Identifier: MIT
// The programs in a real terminal, as a person runs them: each in a tmux
// pane with --display=terminal, keys typed with send-keys, the pane read
// back with capture-pane. The pane's script records the terminal's modes
// (stty -g) before and after the program and its exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const std::string kBinaries = DEMOS_BINARY_DIR;
const std::string kData = DEMOS_SOURCE_DIR "/data";

std::string Binary(const std::string& program) { return kBinaries + "/" + program + "/" + program; }

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Single quotes for sh.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Counts the block elements (U+2580..U+259F) in UTF-8 text: what the
// graphics are drawn with.
int BlockElements(const std::string& text) {
  int count = 0;
  for (size_t i = 0; i + 2 < text.size(); ++i)
    if (static_cast<uint8_t>(text[i]) == 0xE2 && static_cast<uint8_t>(text[i + 1]) == 0x96 &&
        static_cast<uint8_t>(text[i + 2]) >= 0x80 && static_cast<uint8_t>(text[i + 2]) <= 0x9F)
      ++count;
  return count;
}

std::string RightTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One private tmux server with one pane running a program.
class Pane {
 public:
  Pane(int cols, int rows) : cols_(cols), rows_(rows) {
    char path[] = "/tmp/demos-term-XXXXXX";  // short: a socket path has a limit
    dir_ = mkdtemp(path);
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\n"
                                         "set -g default-terminal tmux-256color\n";
    fs::create_directory(dir_ / "run");
  }

  ~Pane() {
    Tmux({"kill-server"});
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path RunDir() const { return dir_ / "run"; }

  void CopyPointFiles() const {
    for (const char* name : {"POINTS1.DAT", "points2.dat"})
      fs::copy_file(fs::path(kData) / name, RunDir() / name);
  }

  // Starts command line (already quoted for sh) in the pane. The pane's
  // shell stays after it (a dead pane's notice would scroll the screen).
  void Start(const std::string& command) {
    const std::string script =
        "cd " + Quote(RunDir().string()) + " && stty -g > ../before; " + command +
        "; echo $? > ../code.new; stty -g > ../after; mv ../code.new ../code; exec sleep 600";
    Tmux({"new-session", "-d", "-s", "demo", "-x", std::to_string(cols_), "-y",
          std::to_string(rows_), script});
  }

  std::string Tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> all{
        "-u", "TMUX", "tmux", "-S", (dir_ / "sock").string(), "-f", (dir_ / "tmux.conf").string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunChild("/usr/bin/env", all, dir_).out;
  }

  void Keys(const std::string& key) const { Tmux({"send-keys", "-t", "demo", key}); }

  // The pane's lines (-e: with colours as escape sequences).
  std::vector<std::string> Lines(bool escapes = false) const {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "demo"};
    if (escapes) args.push_back("-e");
    std::istringstream in(Tmux(args));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    lines.resize(static_cast<size_t>(rows_));
    return lines;
  }

  std::string Screen() const {
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
  }

  std::string Format(const std::string& format) const {
    std::string out = Tmux({"display-message", "-p", "-t", "demo", format});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // The program has ended and the script has recorded the modes after it.
  bool Ended() const { return fs::exists(dir_ / "code"); }

  // Polls until done() holds; false after the timeout.
  bool WaitFor(const std::function<bool()>& done, double seconds) const {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }

  bool WaitForText(const std::string& text, double seconds) const {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; }, seconds);
  }

  bool WaitForGraphics(double seconds) const {
    return WaitFor([&] { return BlockElements(Screen()) >= 10; }, seconds);
  }

  bool WaitForEnd(double seconds) const {
    return WaitFor([&] { return Ended(); }, seconds);
  }

  int ExitCode() const {
    const std::string code = ReadFile(dir_ / "code");
    return code.empty() ? -1 : std::stoi(code);
  }

  // The terminal's modes after the program are those from before it.
  void ExpectModesRestored() const {
    const std::string before = ReadFile(dir_ / "before"), after = ReadFile(dir_ / "after");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after);
  }

  // The process id of the program (the pane's shell's child).
  pid_t ProgramPid() const {
    const std::string shell = Format("#{pane_pid}");
    std::istringstream children(ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
  int cols_, rows_;
};

#define REQUIRE_PROGRAM(program)                                               \
  do {                                                                         \
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";                  \
    if (!fs::exists(Binary(program))) GTEST_SKIP() << program " is not built"; \
  } while (0)

std::string Command(const std::string& program, const std::string& options) {
  return Quote(Binary(program)) + " --display=terminal --mute " + options;
}

struct Line {
  int row;  // 1-based, as the writer places it
  std::string text;
};

// The quoted lines of pointcloud's end screen.
const std::vector<Line> kPointcloudLines = {
    {1, "and so do I......."},
    {2, "Quorvel"},
    {3, "Coded by Kestrane [zOX/KRoNAX]"},
    {5, "I wrote these routines a month ago for KRoNAX, but I caught mono"},
    {7, "to come up with time to code something really spiffy for zOX.."},
    {9, "Well, here I am now, a week later and feeling a little better.."},
    {10, "But anyway.. introducing myself to the world, watch the zOX pack"},
    {14, "The writer you're looking at was coded by me sometime in '93.."},
    {15, "Code is available. Catch me on iRC or contact me in some other way.."},
};

// Each line at its row from column left; the rows between them in blank.
void ExpectLines(const std::vector<std::string>& screen, const std::vector<Line>& lines, int left,
                 int top, const std::vector<int>& blank_rows) {
  for (const Line& line : lines) {
    const std::string& row = screen[static_cast<size_t>(top + line.row - 1)];
    EXPECT_EQ(RightTrim(row.substr(std::min(row.size(), static_cast<size_t>(left)))), line.text)
        << "row " << line.row;
    EXPECT_EQ(RightTrim(row.substr(0, std::min(row.size(), static_cast<size_t>(left)))), "")
        << "row " << line.row;
  }
  for (int row : blank_rows)
    EXPECT_EQ(RightTrim(screen[static_cast<size_t>(top + row - 1)]), "") << "row " << row;
}

TEST(TerminalSession, PointcloudLeavesItsEndScreenInTheTerminal) {
  REQUIRE_PROGRAM("pointcloud");
  Pane pane(100, 30);
  pane.CopyPointFiles();
  pane.Start(Command("pointcloud", "--terminal-graphics=symbols"));
  ASSERT_TRUE(pane.WaitForGraphics(10)) << pane.Screen();
  pane.Keys("x");
  ASSERT_TRUE(pane.WaitForText(kPointcloudLines.back().text, 90)) << pane.Screen();

  // While the program waits for its last key: the text screen centred in
  // the pane, the cursor after the last erasing space of the last flight
  // (row 16, after column c(16) = 65 of letter 68).
  ExpectLines(pane.Lines(), kPointcloudLines, 10, 2, {4, 8});
  EXPECT_EQ(BlockElements(pane.Screen()), 0);
  EXPECT_EQ(pane.Format("#{cursor_x},#{cursor_y},#{cursor_flag}"), "75,17,1");
  // The lines are in dark grey as the VGA shows it.
  bool grey = false;
  for (const std::string& line : pane.Lines(true))
    if (line.find("Quorvel") != std::string::npos)
      grey = line.find("38;2;85;85;85") != std::string::npos;
  EXPECT_TRUE(grey);

  // A larger terminal: the text moves to its new centre.
  pane.Tmux({"resize-window", "-t", "demo", "-x", "140", "-y", "40"});
  EXPECT_TRUE(pane.WaitFor([&] { return pane.Lines()[7].find("and so do I") == 30; }, 5))
      << pane.Screen();

  pane.Keys("y");
  ASSERT_TRUE(pane.WaitForEnd(10)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 0);
  pane.ExpectModesRestored();
  // On the normal screen, from its top: the end screen as the text screen
  // kept it, and nothing of the graphics.
  const std::vector<std::string> screen = pane.Lines();
  ExpectLines(screen, kPointcloudLines, 0, 0, {4, 8});
  for (size_t row = 15; row < screen.size(); ++row) EXPECT_EQ(RightTrim(screen[row]), "") << row;
  EXPECT_EQ(BlockElements(pane.Screen()), 0);
}

TEST(TerminalSession, PlasmascrollEndsOnEscWithItsEndScreen) {
  REQUIRE_PROGRAM("plasmascroll");
  Pane pane(90, 30);
  pane.Start(Command("plasmascroll", ""));
  ASSERT_TRUE(pane.WaitForGraphics(15)) << pane.Screen();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForEnd(90)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 0);
  pane.ExpectModesRestored();
  ExpectLines(pane.Lines(),
              {{1, "Vomplex."},
               {2, "by Kestrane [zOX/KRoNAX/Coder Extraordinaire]"},
               {3, "Greetz to All (THIS MEANS YOU!)"},
               {4, "If anyone wants my kewl writer, contact me either when I get back"},
               {5, "on iRC or e-mail or whatever/however/whoever/whenever you can.."},
               {6, "Special Greetz: (ie. people who's code I almost ripped off..)"},
               {10, std::string(68, '-')},
               {11, "Damn... I didn't realize 1650 lines of my OWN code went into this"}},
              0, 0, {});
  EXPECT_EQ(BlockElements(pane.Screen()), 0);
}

TEST(TerminalSession, GlowblobsEndsWithItsEndScreen) {
  REQUIRE_PROGRAM("glowblobs");
  Pane pane(80, 25);
  pane.Start(Command("glowblobs", "--terminal-graphics=256"));
  ASSERT_TRUE(pane.WaitForGraphics(15)) << pane.Screen();
  pane.Keys("q");
  ASSERT_TRUE(pane.WaitForEnd(90)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 0);
  pane.ExpectModesRestored();
  const std::string random_line =
      "What if I did this kind of thing with weird random color patterns?";
  ExpectLines(pane.Lines(),
              {{1, "Lumidrop!"},
               {2, "Coded by Kestrane [zOX/KRoNAX]"},
               {4, "This is my contribution to anyone who likes staring at Lumidrop"},
               {5, "for hours on end.."},
               {7, "Not advertising for any board, simply advertising myself and showing"},
               {8, "off what I can do. I hate ending screens cuz I never have anything"},
               {9, "to say.."},
               {10, random_line},
               {11, random_line}},
              0, 0, {3, 6});
}

TEST(TerminalSession, CtrlBackslashIsCtrlBreak) {
  REQUIRE_PROGRAM("pointcloud");
  Pane pane(100, 30);
  pane.CopyPointFiles();
  pane.Start(Command("pointcloud", ""));
  ASSERT_TRUE(pane.WaitForGraphics(10)) << pane.Screen();
  pane.Keys("C-\\");
  ASSERT_TRUE(pane.WaitForEnd(10)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 255);
  pane.ExpectModesRestored();
  // The graphics screen is gone; the break's report stands on the normal
  // screen.
  EXPECT_EQ(BlockElements(pane.Screen()), 0) << pane.Screen();
  EXPECT_EQ(RightTrim(pane.Lines()[0]), "^C") << pane.Screen();
}

TEST(TerminalSession, RunTimeErrorIsShownOnceAfterTheTerminalIsRestored) {
  REQUIRE_PROGRAM("pointcloud");
  Pane pane(100, 30);  // no point files
  pane.Start(Command("pointcloud", ""));
  ASSERT_TRUE(pane.WaitForEnd(10)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 2);
  pane.ExpectModesRestored();
  const std::string screen = pane.Screen();
  // Standard error's lines come out in order after the run: the cause,
  // then the report, once.
  const size_t cause = screen.find("pointcloud: cannot open POINTS1.DAT");
  const size_t report = screen.find("Runtime error 002 at 0001:0001.");
  ASSERT_NE(cause, std::string::npos) << screen;
  ASSERT_NE(report, std::string::npos) << screen;
  EXPECT_LT(cause, report);
  EXPECT_EQ(screen.find("Runtime error", report + 1), std::string::npos) << screen;
}

// Ctrl+C twice ends a run at once with 255, also while an end screen is
// being typed; one Ctrl+C is a key like any other.
TEST(TerminalSession, CtrlCTwiceEndsTheRun) {
  REQUIRE_PROGRAM("plasmascroll");
  Pane pane(90, 30);
  pane.Start(Command("plasmascroll", ""));
  ASSERT_TRUE(pane.WaitForGraphics(15)) << pane.Screen();
  pane.Keys("C-c");  // ends the animation: the end screen is typed
  ASSERT_TRUE(pane.WaitForText("Vomplex.", 20)) << pane.Screen();
  EXPECT_FALSE(pane.Ended());
  pane.Tmux({"send-keys", "-t", "demo", "C-c", "C-c"});
  ASSERT_TRUE(pane.WaitForEnd(3)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 255);
  pane.ExpectModesRestored();
  EXPECT_EQ(BlockElements(pane.Screen()), 0) << pane.Screen();
}

TEST(TerminalSession, TerminationSignalRestoresTheTerminal) {
  REQUIRE_PROGRAM("pointcloud");
  Pane pane(100, 30);
  pane.CopyPointFiles();
  pane.Start(Command("pointcloud", ""));
  ASSERT_TRUE(pane.WaitForGraphics(10)) << pane.Screen();
  const pid_t pid = pane.ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(pane.WaitForEnd(10)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 255);
  pane.ExpectModesRestored();
  EXPECT_EQ(BlockElements(pane.Screen()), 0) << pane.Screen();
}

TEST(TerminalSession, SmallTerminalGetsANoticeForTheTextScreen) {
  REQUIRE_PROGRAM("pointcloud");
  Pane pane(70, 20);
  pane.CopyPointFiles();
  pane.Start(Command("pointcloud", ""));
  ASSERT_TRUE(pane.WaitForGraphics(10)) << pane.Screen();
  pane.Keys("x");
  ASSERT_TRUE(pane.WaitForText("The text screen needs a terminal", 10)) << pane.Screen();
  EXPECT_NE(pane.Screen().find("this one has 70x20"), std::string::npos) << pane.Screen();
  // A key stops the writer (each later line gets one letter), the next
  // one is the last key read.
  pane.Keys("y");
  pane.WaitFor([&] { return pane.Ended(); }, 3);
  if (!pane.Ended()) pane.Keys("z");
  ASSERT_TRUE(pane.WaitForEnd(10)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 0);
  pane.ExpectModesRestored();
}

// With no --display and no desktop, a program run in a terminal uses it.
TEST(TerminalSession, ChosenWithoutADisplayOptionWhereThereIsNoDesktop) {
  REQUIRE_PROGRAM("pointcloud");
  Pane pane(100, 30);
  pane.CopyPointFiles();
  pane.Start("env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(Binary("pointcloud")) + " --mute");
  ASSERT_TRUE(pane.WaitForGraphics(10)) << pane.Screen();
  pane.Keys("C-\\");
  ASSERT_TRUE(pane.WaitForEnd(10)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 255);
  pane.ExpectModesRestored();
}

// tmux shows no sixels, but the bytes the program wrote are recorded: the
// forced protocol's images, and the way back at the end.
TEST(TerminalSession, ForcedSixelsAreWrittenAndTheTerminalRestored) {
  REQUIRE_PROGRAM("pointcloud");
  Pane pane(100, 30);
  pane.CopyPointFiles();
  pane.Start("sleep 0.5; " + Command("pointcloud", "--terminal-graphics=sixels"));
  const fs::path raw = pane.Dir() / "raw";
  pane.Tmux({"pipe-pane", "-o", "-t", "demo", "cat >> " + Quote(raw.string())});
  ASSERT_TRUE(
      pane.WaitFor([&] { return ReadFile(raw).find("\x1bP0;1;0q") != std::string::npos; }, 10));
  pane.Keys("C-\\");
  ASSERT_TRUE(pane.WaitForEnd(10)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 255);
  pane.ExpectModesRestored();
  const std::string bytes = ReadFile(raw);
  const size_t back = bytes.rfind("\x1b[?1049l");
  ASSERT_NE(back, std::string::npos);
  EXPECT_GT(back, bytes.rfind("\x1bP0;1;0q"));
  EXPECT_NE(bytes.find("\x1b[?25h", bytes.rfind("\x1b[?25l")),
            std::string::npos);  // cursor shown again
}

}  // namespace

// Ctrl+S is the terminal's Pause key: the picture stands until the next
// key, which the program does not get (plasmascroll would end on it).
TEST(TerminalSession, CtrlSPausesUntilTheNextKey) {
  REQUIRE_PROGRAM("plasmascroll");
  Pane pane(100, 30);
  pane.Start(Command("plasmascroll", "--terminal-graphics=symbols"));
  ASSERT_TRUE(pane.WaitForGraphics(10)) << pane.Screen();
  pane.Keys("C-s");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<std::string> paused = pane.Lines(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(pane.Lines(true), paused) << "the picture moved while paused";
  pane.Keys("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const std::vector<std::string> resumed = pane.Lines(true);
  EXPECT_NE(resumed, paused) << "the picture stands after the resuming key";
  EXPECT_GE(BlockElements(pane.Screen()), 10) << "the key ended the animation\n" << pane.Screen();
  EXPECT_FALSE(pane.Ended());
  kill(pane.ProgramPid(), SIGTERM);
  ASSERT_TRUE(pane.WaitForEnd(10)) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 255);
  pane.ExpectModesRestored();
}

// A terminal that stops reading (here its tmux server is stopped) holds the
// display's writer for ever, and with it the normal end: SIGTERM still ends
// the run, through the watchdog, with the terminal's modes restored.
TEST(TerminalSession, WatchdogEndsARunWhoseTerminalStoppedReading) {
  REQUIRE_PROGRAM("plasmascroll");
  Pane pane(100, 30);
  pane.Start(Command("plasmascroll", "--terminal-graphics=symbols"));
  ASSERT_TRUE(pane.WaitForGraphics(10)) << pane.Screen();
  const pid_t program = pane.ProgramPid();
  const pid_t server = std::stoi(pane.Format("#{pid}"));
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(server, SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // its output backs up
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(program, SIGTERM), 0);
  const bool ended = pane.WaitForEnd(10);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  kill(server, SIGCONT);
  ASSERT_TRUE(ended) << pane.Screen();
  EXPECT_EQ(pane.ExitCode(), 255);
  EXPECT_GE(seconds, 1.8);
  EXPECT_LT(seconds, 4.0);
  pane.ExpectModesRestored();
}

// The terminal hanging up (its tmux server gone) ends the run with the
// display-lost code and the cause, never a spin on a dead terminal.
TEST(TerminalSession, HangUpEndsTheRunWithTheDisplayLostCode) {
  REQUIRE_PROGRAM("plasmascroll");
  Pane pane(100, 30);
  // The pane's shell outlives the hang-up to record the exit code.
  pane.Start("trap '' HUP; " + Command("plasmascroll", "--terminal-graphics=symbols") +
             " 2>../err");
  ASSERT_TRUE(pane.WaitForGraphics(10)) << pane.Screen();
  const auto hung_up = std::chrono::steady_clock::now();
  pane.Tmux({"kill-server"});
  ASSERT_TRUE(pane.WaitForEnd(10));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hung_up).count();
  EXPECT_EQ(pane.ExitCode(), 74);
  EXPECT_LT(seconds, 2.5);
  EXPECT_NE(ReadFile(pane.Dir() / "err").find("plasmascroll: the terminal hung up"),
            std::string::npos)
      << ReadFile(pane.Dir() / "err");
}
