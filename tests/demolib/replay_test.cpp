// SPDX-License-Identifier: MIT
// Replay files: a saved run replayed headless gives the same bytes, however
// the run ended; files of another program, a newer format or damaged ones
// are refused before anything runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include <sys/stat.h>

#include "run.h"
#include "run/options.h"
#include "run/replay.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string Binary(const std::string& program) {
  return std::string(DEMOS_BINARY_DIR "/") + program + "/" + program;
}

fs::path DataDir(const std::string& name) {
  const fs::path dir = FreshDir(name);
  for (const char* file : {"POINTS1.DAT", "points2.dat"})
    fs::copy_file(fs::path(DEMOS_SOURCE_DIR) / "data" / file, dir / file);
  return dir;
}

}  // namespace

// Every key word a window or terminal can give is written so that the
// --keys grammar reads it back as the program reads it.
TEST(Replay, KeyItemsReadBackAsTheSameKey) {
  const uint16_t words[] = {0x1E61, 0x0061, 0x3920, 0x332C, 0x1C0D, 0x011B, 0x2E03, 0x1E01,
                            0x4D00, 0x3B00, 0x1E00, 0x0082, 0x0E08, 0x0F09, 0x2B5C, 0x0000};
  for (uint16_t word : words) {
    std::vector<demolib::ScheduledKey> keys;
    std::string error;
    const std::string item = demolib::detail::KeyItem(7, word);
    ASSERT_TRUE(demolib::ParseKeyList(item, keys, error)) << item << ": " << error;
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].tick, 7);
    // A key with a character reads as that character only.
    if (word & 0xFF)
      EXPECT_EQ(keys[0].word & 0xFF, word & 0xFF) << item;
    else
      EXPECT_EQ(keys[0].word, word) << item;
  }
}

// Every key a log can hold, saved and read back, is the same key: the
// words, Ctrl-Break, and the items --keys takes that the file's lines would
// change ("5: " loses its space to the trimming).
TEST(Replay, EveryKeyNameSurvivesTheFile) {
  std::string every = "5:\x7e,6:ctrl-break,7:0x0000,7:0x3920,8:a,8:A,9:comma,9: ";
  for (const char* name : {"space", "enter", "esc",  "tab", "backspace", "comma", "ctrl-c", "f1",
                           "f2",    "f3",    "f4",   "f5",  "f6",        "f7",    "f8",     "f9",
                           "f10",   "f11",   "f12",  "up",  "down",      "left",  "right",  "home",
                           "end",   "pgup",  "pgdn", "ins", "del",       "ENTER", "F5"})
    every += std::string(",10:") + name;
  for (int c = 0x21; c < 0x7F; ++c)
    if (c != ',') every += ",11:" + std::string(1, static_cast<char>(c));
  for (const std::string& list : {std::string("5: "), every}) {
    demolib::detail::Replay replay;
    replay.program = "pointcloud";
    replay.last = 20;
    std::string error;
    ASSERT_TRUE(demolib::ParseKeyList(list, replay.keys, error)) << error;
    const std::string text = demolib::detail::FormatReplay(replay);
    demolib::detail::Replay back;
    ASSERT_TRUE(demolib::detail::ParseReplay(text, "pointcloud", back, error)) << error << "\n"
                                                                               << text;
    ASSERT_EQ(back.keys.size(), replay.keys.size());
    for (size_t i = 0; i < replay.keys.size(); ++i) {
      const auto& a = replay.keys[i];
      const auto& b = back.keys[i];
      EXPECT_EQ(a.tick, b.tick) << a.label;
      EXPECT_EQ(a.ctrl_break, b.ctrl_break) << a.label;
      // A key with a character reads as that character only.
      if (a.word & 0xFF)
        EXPECT_EQ(a.word & 0xFF, b.word & 0xFF) << a.label << " as " << b.label;
      else
        EXPECT_EQ(a.word, b.word) << a.label << " as " << b.label;
    }
    // And the text of what was read back is the same text.
    EXPECT_EQ(demolib::detail::FormatReplay(back), text);
  }
}

// Saved and replayed, headless: the replay's shots and sound are the
// original's byte for byte, for runs that end on their own, by --stop, by
// Ctrl-Break and on a run-time error.
TEST(Replay, RoundTripGivesTheSameBytes) {
  const struct {
    const char* program;
    std::vector<std::string> input;  // the saved run's own: --seed, --keys, --stop
    std::string condition;           // given to both runs
    int code;
  } cases[] = {
      {"pointcloud", {"--keys=100:a,130:enter"}, "", 0},
      {"plasmascroll", {"--seed=7", "--keys=300:b,301:0x1e00"}, "", 0},
      {"plasmascroll", {"--seed=7", "--keys=200:x", "--stop=260"}, "", 0},
      {"pointcloud", {"--keys=30:ctrl-break"}, "", 255},
      {"glowblobs", {"--seed=5", "--keys=50:up,90:ctrl-break"}, "", 0},
      {"glowblobs", {"--keys=650:a", "--stop=700"}, "", 0},
      {"pointcloud", {}, "--heap-limit=20000", 203},
  };
  int number = 0;
  for (const auto& c : cases) {
    const fs::path dir = DataDir("round" + std::to_string(number++));
    std::vector<std::string> common = {"--display=none", "--shot=40:a.png", "--shot=end:e.png",
                                       "--shot=end:e.txt", "--audio-out=s.wav"};
    if (!c.condition.empty()) common.push_back(c.condition);
    std::vector<std::string> args = common;
    args.push_back("--save-replay=run.replay");
    args.insert(args.end(), c.input.begin(), c.input.end());
    const ChildResult saved = RunChild(Binary(c.program), args, dir);
    ASSERT_EQ(saved.exit_code, c.code) << c.program << saved.err;
    const char* files[] = {"a.png", "e.png", "e.txt", "s.wav"};
    std::string original[4];
    for (int i = 0; i < 4; ++i) {
      original[i] = ReadFile(dir / files[i]);
      fs::remove(dir / files[i]);
    }
    args = common;
    args.push_back("--replay=run.replay");
    const ChildResult replayed = RunChild(Binary(c.program), args, dir);
    EXPECT_EQ(replayed.exit_code, c.code) << replayed.err;
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(ReadFile(dir / files[i]) == original[i]) << c.program << " " << files[i];
  }
}

TEST(Replay, FileIsPlainTextThatCanBeEdited) {
  const fs::path dir = DataDir("text");
  const ChildResult saved =
      RunChild(Binary("plasmascroll"),
               {"--display=none", "--seed=42", "--keys=10:q,10:Q,20:comma,30:ctrl-break",
                "--save-replay=r.replay"},
               dir);
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(ReadFile(dir / "r.replay"),
            "plasmascroll replay 1\nseed 42\nclock virtual\nkeys "
            "10:q,10:Q,20:comma,30:ctrl-break\nlast 111\n");
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 3);

  // Edited by hand: comments, blank lines, the keys over several lines.
  WriteFile(dir / "edited.replay",
            "# a slower start\nplasmascroll replay 1\n\nseed 42\nclock virtual\nkeys 10:q\n  keys "
            "10:Q,20:comma\n"
            "keys 30:ctrl-break\nlast 111\n");
  RunChild(Binary("plasmascroll"),
           {"--display=none", "--replay=r.replay", "--shot=end:a.txt", "--audio-out=a.wav"}, dir);
  const ChildResult edited = RunChild(
      Binary("plasmascroll"),
      {"--display=none", "--replay=edited.replay", "--shot=end:b.txt", "--audio-out=b.wav"}, dir);
  EXPECT_EQ(edited.exit_code, 0) << edited.err;
  EXPECT_TRUE(ReadFile(dir / "a.txt") == ReadFile(dir / "b.txt"));
  EXPECT_TRUE(ReadFile(dir / "a.wav") == ReadFile(dir / "b.wav"));
}

// Refused with one clear line and exit 65, nothing run: no shot written.
TEST(Replay, RefusesOtherProgramsNewerFormatsAndDamage) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"glowblobs replay 1\nseed 1\nclock virtual\nkeys\nlast 5\n",
       "a replay of glowblobs, not of pointcloud"},
      {"pointcloud replay 2\nseed 1\nkeys\nlast 5\n", "format 2 is newer"},
      {"", "not a replay file"},
      {"\x89PNG\r\n\x1a\n", "not a replay file"},
      {"pointcloud replay 1\nseed 1\nclock virtual\nkeys 5:a\n", "no \"last\" line"},
      {"pointcloud replay 1\nclock real\nkeys 5:a\nlast 9\n", "no \"seed\" line"},
      {"pointcloud replay 1\nseed -4\nclock virtual\nkeys\nlast 9\n", "seed \"-4\""},
      {"pointcloud replay 1\nseed 1\nclock virtual\nkeys 5:a,3:b\nlast 9\n", "comes before"},
      {"pointcloud replay 1\nseed 1\nclock virtual\nkeys 5:nokey\nlast 9\n",
       "unknown key \"nokey\""},
      {"pointcloud replay 1\nseed 1\nclock virtual\nkeys 12:a\nlast 9\n", "after the last tick"},
      {"pointcloud replay 1\nseed 1\nclock virtual\nlast 9\nlast 10\n", "a second \"last\""},
      {"pointcloud replay 1\nseed 1\nclock virtual\nspeed 2\nlast 9\n", "unknown line \"speed 2\""},
      {"pointcloud replay 1\nseed 1\nclock wall\nlast 9\n", "clock \"wall\""},
      {"pointcloud replay 1\nseed 1\nkeys\nlast 9\n", "no \"clock\" line"},
      // The log never writes capture keys: a file must not make the run
      // write into the capture folder.
      {"pointcloud replay 1\nseed 1\nclock virtual\nkeys 1:a,2:ctrl-f5\nlast 9\n",
       "item \"2:ctrl-f5\" is a capture key"},
      {"pointcloud replay 1\nseed 1\nclock virtual\nkeys 2:ctrl-alt-f5\nlast 9\n", "capture key"},
      {"pointcloud replay 1\nseed 1\nclock virtual\nkeys 2:CTRL-F6\nlast 9\n", "capture key"},
      // Control bytes of the file reach the terminal escaped.
      {"\x1b]0;owned\x07 replay 1\n", "\\x1B]0;owned\\x07"},
      {"pointcloud replay 1\nseed 1\nclock virtual\nkeys 5:\x1b[2J\nlast 9\n",
       "unknown key \"\\x1B[2J\""},
  };
  const fs::path dir = DataDir("refused");
  for (const auto& c : cases) {
    WriteFile(dir / "r.replay", c.text);
    const ChildResult result = RunChild(
        Binary("pointcloud"), {"--display=none", "--replay=r.replay", "--shot=0:x.png"}, dir);
    EXPECT_EQ(result.exit_code, 65) << c.says;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("r.replay"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(fs::exists(dir / "x.png")) << c.says;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
  }
  for (const char* path : {"missing.replay", "."}) {
    const ChildResult result =
        RunChild(Binary("pointcloud"), {"--display=none", std::string("--replay=") + path}, dir);
    EXPECT_EQ(result.exit_code, 65) << path << result.err;
  }
  // A FIFO with no writer, a directory: refused at once, saying why (a
  // FIFO would otherwise wait for a writer for ever).
  ASSERT_EQ(mkfifo((dir / "f.replay").c_str(), 0600), 0);
  for (const auto& [path, says] :
       {std::pair{"f.replay", "f.replay: it is a FIFO, not a regular file"},
        std::pair{".", ".: it is a directory, not a regular file"}}) {
    const ChildResult result =
        RunChild(Binary("pointcloud"), {"--display=none", std::string("--replay=") + path}, dir);
    EXPECT_EQ(result.exit_code, 65) << path << result.err;
    EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
  }
  // The seed and keys come from the file alone.
  WriteFile(dir / "r.replay", "pointcloud replay 1\nseed 1\nclock virtual\nkeys\nlast 5\n");
  for (const char* option : {"--seed=3", "--keys=4:a"})
    EXPECT_EQ(RunChild(Binary("pointcloud"), {"--display=none", "--replay=r.replay", option}, dir)
                  .exit_code,
              64)
        << option;
}
