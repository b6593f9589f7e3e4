// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "demolib/console.h"
#include "demolib/vga.h"
#include "machine/machine.h"
#include "run.h"
#include "run/options.h"

using namespace demolib;
using namespace testing_support;

// Items are split at commas, so a comma as a key has to be spelt "comma", while a space and a
// colon stand for themselves: "10::" is the colon key at tick 10. Names match in either case (f1,
// F12), and several keys may share a tick.
TEST(Options, KeyListsParseNamesAndRejectBadItems) {
  std::vector<demolib::ScheduledKey> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyList("0:a,5: ,5:comma,7:f1,7:F12,9:ctrl-break,9:del,10::", keys, error))
      << error;
  ASSERT_EQ(keys.size(), 8u);
  EXPECT_EQ(keys[0].word, 'a');
  EXPECT_EQ(keys[1].word, ' ');
  // Only the low byte, the character, is compared for a key given by name.
  EXPECT_EQ(keys[2].word & 0xFF, ',');
  // A key without a character has 0 in the low byte and its scan code in the high one: F1 is 59 <<
  // 8, or 0x3B00, which a program reads as the two codes 0 and 59.
  EXPECT_EQ(keys[3].word, 59 << 8);
  EXPECT_EQ(keys[4].word, 134 << 8);
  EXPECT_TRUE(keys[5].ctrl_break);
  EXPECT_EQ(keys[6].word, 83 << 8);
  EXPECT_EQ(keys[7].word, ':');
  // In order: an empty list, no colon, a tick that is no number, a negative tick, no key, two
  // characters that are no name, an unknown function key, ticks that go down, and an empty item.
  const char* bad[] = {"", "5", "x:a", "-1:a", "5:", "5:ab", "5:f13", "9:a,5:b", "5:a,,6:b"};
  for (const char* list : bad) {
    EXPECT_FALSE(ParseKeyList(list, keys, error)) << list;
    EXPECT_NE(error.find("--keys"), std::string::npos) << list;
  }
  // The result is not looked at, since the loop above covers refusal; what counts here is that the
  // message quotes the item at fault and not the good ones around it.
  ParseKeyList("1:a,2:zz,3:b", keys, error);
  EXPECT_NE(error.find("\"zz\""), std::string::npos) << error;  // names the bad item
}

// Each argument is tried alone with an empty body, so the 64 comes from reading the command line
// and not from anything a program did.
TEST(Options, BadCommandLinesExitWithUsageCode) {
  // The last three speeds need their digits compared exactly. As doubles, 8.0000000000000000001
  // rounds to 8 and 0.1249999999999999999 to 0.125, both in range, so a check made after
  // conversion would let them through. 100000000000000000001 is too large for a 64-bit integer,
  // and its digits must not wrap round to a small number.
  for (const char* arg : {"--display=tv",
                          "--shot=5:x.jpg",
                          "--shot=soon:x.png",
                          "--seed=-3",
                          "--bogus",
                          "extra",
                          "--keys=",
                          "--scale=0",
                          "--help=yes",
                          "--version=2",
                          "--terminal-quality=slow",
                          "--terminal-quality",
                          "--scaling=blurry",
                          "--scaling",
                          "--speed=0.1",
                          "--speed=9",
                          "--speed=1,5",
                          "--speed=.",
                          "--speed=1e0",
                          "--speed=-1",
                          "--speed=1..5",
                          "--pause-at=-1",
                          "--pause-at=soon",
                          "--speed=8.0000000000000000001",
                          "--speed=100000000000000000001",
                          "--speed=0.1249999999999999999"})
    EXPECT_EQ(RunBody({arg}, [] {}), 64) << arg;
}

// A second output option would leave one file unwritten: refused, naming
// both.
TEST(Options, OutputOptionsGivenTwiceAreRefused) {
  // The first element spells out std::pair to fix the list's element type; the bare braces after
  // it convert to that type.
  for (const auto& [first, second] : {std::pair{"--record=a.mkv", "--record=b.mp4"},
                                      {"--audio-out=a.wav", "--audio-out=b.wav"},
                                      {"--save-replay=a.rep", "--save-replay=b.rep"}}) {
    // argv holds pointers to writable characters, so the arguments are copied into strings that
    // outlive the call.
    std::string storage[] = {"test", first, second};
    char* argv[] = {storage[0].data(), storage[1].data(), storage[2].data()};
    Options options;
    std::string error;
    EXPECT_FALSE(ParseOptions(3, argv, options, error)) << first;
    EXPECT_NE(error.find("given twice"), std::string::npos) << error;
    // Takes the part after the equals sign, "a.mkv" from "--record=a.mkv", and looks for it in the
    // message.
    EXPECT_NE(error.find(std::string(first).substr(std::string(first).find('=') + 1)),
              std::string::npos)
        << error;
  }
}

// The accepted side of the range check: both ends count as inside, digits may be left out on one
// side of the point, and neither leading nor trailing zeros make a number too long.
// 0.1250000000000000000001 lies just above the lower end and becomes 0.125.
TEST(Options, SpeedIsADecimalFromAnEighthToEight) {
  for (auto [text, speed] : {std::pair{"0.125", 0.125},
                             {"8", 8.0},
                             {"1.5", 1.5},
                             {".5", 0.5},
                             {"2.", 2.0},
                             {"0.2500", 0.25},
                             {"1.000000000000000", 1.0},
                             {"0000000000000000000002", 2.0},
                             {"8.00000000000000000000", 8.0},
                             {"0.1250000000000000000001", 0.125}}) {
    std::string storage[] = {"test", std::string("--speed=") + text};
    char* argv[] = {storage[0].data(), storage[1].data()};
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(2, argv, options, error)) << text << ": " << error;
    // Exact comparison is sound here because each expected speed is a sum of powers of two and so
    // has an exact double.
    EXPECT_EQ(options.speed, speed) << text;
  }
}

// Values after "=" or as the next argument, and "--" ending the options, as
// getopt_long reads them.
TEST(Options, ValuesFollowTheirOptionEitherWayAndDoubleDashEndsThem) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string seed_or_error;  // the seed parsed, or a part of the error
  };
  // An accepted row with an empty last field expects no seed at all; a refused row gives the words
  // its message must contain.
  const Case cases[] = {
      {{"--seed=7"}, true, "7"},
      {{"--seed", "7"}, true, "7"},
      {{"--seed", "7", "--stop", "9", "--mute"}, true, "7"},
      {{"--mute", "--"}, true, ""},
      {{"--"}, true, ""},
      {{"--seed"}, false, "--seed needs a value"},
      {{"--seed="}, false, "--seed needs a value"},
      {{"--seed", "x"}, false, "\"x\" is not a number"},
      {{"--mute", "1"}, false, "unexpected argument \"1\""},
      {{"--", "--mute"}, false, "unexpected argument \"--mute\""},
      {{"--", "--"}, false, "unexpected argument \"--\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage{"test"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers are taken only once storage is complete, as a later insertion could move the
    // strings and leave them dangling.
    for (std::string& arg : storage) argv.push_back(arg.data());
    Options options;
    std::string error;
    const bool ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
    const std::string line = ::testing::PrintToString(c.args);
    // Stops the test on a mismatch, because the last field means a seed or a message depending on
    // ok.
    ASSERT_EQ(ok, c.ok) << line << ": " << error;
    if (ok)
      EXPECT_EQ(options.seed ? std::to_string(*options.seed) : "", c.seed_or_error) << line;
    else
      EXPECT_NE(error.find(c.seed_or_error), std::string::npos) << line << ": " << error;
  }
  // A value is taken whatever it starts with, as the next argument too.
  std::vector<std::string> storage{"test", "--capture-dir", "--help", "--stop", "5"};
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  Options options;
  std::string error;
  // "--help" directly after --capture-dir is consumed as its value, so it must not also count as
  // the help option; --stop after it is still read as an option.
  ASSERT_TRUE(ParseOptions(5, argv.data(), options, error)) << error;
  EXPECT_EQ(options.capture_dir, "--help");
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.stop, 5);
}

// Each program's --help lists what applies to it, in 80 columns.
TEST(Options, HelpListsWhatTheProgramUsesWithinEightyColumns) {
  struct Case {
    ProgramUses uses;
    std::vector<std::string> present, absent;
  };
  // The flags in uses decide which options, exit codes and sentences appear. The last row sets
  // none and shows what remains: keys, replay and the out of memory code, with Ctrl-Break
  // described as a key.
  const Case cases[] = {
      {{.files = true, .heap = true, .break_check = true},
       {"--heap-limit=", "106 invalid number", "after Ctrl-Break or", "Ctrl-Break, which ends"},
       {"--seed=", "its seed"}},
      {{.random = true, .heap = true},
       {"--seed=", "--heap-limit=", "write its seed", "no --seed or --keys"},
       {"106", "not found", "after Ctrl-Break"}},
      {{},
       {"--keys=", "--replay=", "203 out of memory", "read as a key"},
       {"--seed", "--heap-limit", "106", "after Ctrl-Break"}},
  };
  for (const Case& c : cases) {
    const std::string help = HelpText("glowblobs", c.uses);
    for (const std::string& text : c.present)
      EXPECT_NE(help.find(text), std::string::npos) << text << " missing from\n" << help;
    for (const std::string& text : c.absent)
      EXPECT_EQ(help.find(text), std::string::npos) << text << " found in\n" << help;
    size_t start = 0;
    while (start < help.size()) {
      const size_t end = help.find('\n', start);
      // This must end the test: with no newline found, end is npos, end + 1 wraps to 0 and the
      // loop would start over for ever.
      ASSERT_NE(end, std::string::npos) << "the help does not end with a newline";
      EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
      start = end + 1;
    }
  }
}

TEST(Options, HelpAndVersionExitBeforeTheProgramRuns) {
  // Static, so that the lambda below can set it without a capture.
  static bool ran;
  for (const char* arg : {"--help", "-h", "--version"}) {
    // Cleared for each argument, or one run that reached the body would make the later ones fail
    // too.
    ran = false;
    EXPECT_EQ(RunBody({arg, "--display=none"}, [] { ran = true; }), 0) << arg;
    EXPECT_FALSE(ran) << arg;
  }
}

TEST(Shots, PalettePngCarriesAllEntriesExpandedFromSixBits) {
  const auto dir = FreshDir("png");
  static std::string path;
  path = (dir / "shot.png").string();
  ASSERT_EQ(RunBody({"--shot=2:" + path},
                    [] {
                      SetVideoMode(0x13);
                      // Port 0x3C8 selects the palette entry to write, and the three writes to
                      // 0x3C9 then give its red, green and blue, each from 0 to 63.
                      PortOut(0x3C8, 200);
                      PortOut(0x3C9, 63);
                      PortOut(0x3C9, 1);
                      PortOut(0x3C9, 32);
                      FrameBuffer[0] = 200;
                      // The last pixel of the picture: 320 * 200 - 1 = 63999.
                      FrameBuffer[63999] = 15;
                      WaitRetrace();
                      FrameBuffer[1] = 7;  // drawn before the wait for tick 2: in the shot
                      WaitRetrace();
                      FrameBuffer[2] = 7;  // after it: not in the shot
                      WaitRetrace();
                    }),
            0);
  IndexedImage image;
  ASSERT_TRUE(ReadIndexedPng(path, image));
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.pixels[0], 200);
  EXPECT_EQ(image.pixels[1], 7);
  EXPECT_EQ(image.pixels[2], 0);
  EXPECT_EQ(image.pixels[63999], 15);
  // The palette has three bytes an entry, so entry 200 starts at byte 600. Six bits are stretched
  // to the full eight-bit range, not just shifted: 63 << 2 would give 252 and 32 << 2 only 128.
  EXPECT_EQ(image.palette[200 * 3 + 0], 255);  // 63 -> 255
  EXPECT_EQ(image.palette[200 * 3 + 1], 4);    // 1 -> 4
  EXPECT_EQ(image.palette[200 * 3 + 2], 130);  // 32 -> 130
  // An entry near the end of the table, which the drawn pixels do not use, is in the file as well.
  EXPECT_EQ(image.palette[255 * 3], 0);
}

TEST(Shots, TextDumpAndEndShotAndMissedTicks) {
  const auto dir = FreshDir("txt");
  // Kept as a lambda because the same command is run again at the end to compare its output.
  const auto child = [&] {
    return RunChild(DEMOS_BINARY_DIR "/pointcloud/pointcloud",
                    {"--display=none", "--keys=3:a", "--shot=1:early.txt", "--shot=end:end.txt",
                     "--shot=999999:never.txt"},
                    dir);
  };
  // The child is given dir to run in, so its data files are put there before the first run.
  WriteFile(dir / "POINTS1.DAT", "0\r\n");
  WriteFile(dir / "points2.dat", "0\r\n");
  // A shot the run never reaches is an output missing: 73.
  const ChildResult result = child();
  EXPECT_EQ(result.exit_code, 73) << result.err;
  TextShot early, end;
  ASSERT_TRUE(ReadTextShot(dir / "early.txt", early));
  ASSERT_TRUE(ReadTextShot(dir / "end.txt", end));
  EXPECT_EQ(early.lines[0], std::string(80, ' '));
  // The dump writes each cell's attribute as two hex digits, so a row of 80 cells in the normal
  // attribute 0x07 is "07" eighty times.
  std::string grey;
  for (int i = 0; i < 80; ++i) grey += "07";
  EXPECT_EQ(early.attributes[0], grey);
  EXPECT_EQ(end.lines[0].substr(0, 18), "and so do I.......");
  EXPECT_EQ(end.Attribute(1, 1), 0x08);
  // The shot that was missed leaves no file behind, and the two that were reached are still
  // written in spite of the exit code.
  EXPECT_FALSE(std::filesystem::exists(dir / "never.txt"));
  EXPECT_NE(result.err.find("never.txt"), std::string::npos) << result.err;
  // The same options give the same bytes.
  const std::string first = ReadFile(dir / "end.txt");
  // The second run writes end.txt anew in the same directory, which is why the first contents were
  // read into memory beforehand.
  EXPECT_EQ(child().exit_code, 73);
  EXPECT_EQ(ReadFile(dir / "end.txt"), first);
}

// --stop ends the run at a tick: the end shot is the shot of that tick, in a
// graphics mode and in the middle of the end screen's typing, and later
// ticks are never reached.
TEST(Shots, StopEndsTheRunAtItsTickWithThatTicksPicture) {
  // The key comes at tick 600, so stopping at 300 falls before it and stopping at 612 falls 12
  // ticks after it.
  const struct {
    const char* program;
    const char* keys;
    int64_t stop;
  } cases[] = {{"glowblobs", "--keys=600:a", 300}, {"glowblobs", "--keys=600:a", 612}};
  for (const auto& c : cases) {
    // A directory for each stop tick, so that no picture left by the other case can satisfy the
    // checks.
    const auto dir = FreshDir(std::string("stop") + std::to_string(c.stop));
    const std::string program = std::string(DEMOS_BINARY_DIR "/") + c.program + "/" + c.program;
    const std::string tick = std::to_string(c.stop);
    // The reference: a run without --stop that takes the picture in passing and goes on to its
    // normal end with code 0.
    const ChildResult full =
        RunChild(program, {"--display=none", c.keys, "--shot=" + tick + ":tick.png"}, dir);
    ASSERT_EQ(full.exit_code, 0) << full.err;
    // The same keys with --stop. The end shot is asked for as both PNG and text, and the shot one
    // tick later, 301 or 613, must stay untaken.
    const ChildResult stopped =
        RunChild(program,
                 {"--display=none", c.keys, "--stop=" + tick, "--shot=end:end.png",
                  "--shot=end:end.txt", "--shot=" + std::to_string(c.stop + 1) + ":after.png"},
                 dir);
    EXPECT_EQ(stopped.exit_code, 73) << stopped.err;  // after.png is never reached
    // Compares the files byte for byte, so the end shot must match the passing shot in its palette
    // and encoding as well as its pixels.
    EXPECT_EQ(ReadFile(dir / "end.png"), ReadFile(dir / "tick.png")) << c.stop;
    EXPECT_FALSE(std::filesystem::exists(dir / "after.png"));
  }
  // A tick that is no number is refused as a usage error, with the option named in the message.
  const ChildResult bad = RunChild(DEMOS_BINARY_DIR "/glowblobs/glowblobs",
                                   {"--display=none", "--stop=soon"}, FreshDir("stopbad"));
  EXPECT_EQ(bad.exit_code, 64);
  EXPECT_NE(bad.err.find("--stop"), std::string::npos) << bad.err;
}
