// SPDX-License-Identifier: MIT
// The terminal's key bytes as the programs read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/terminal_keys.h"

using demolib::terminal::KeyDecoder;
using demolib::terminal::KeyEvent;

namespace {

// Feeds byte strings to a KeyDecoder and compares the key events it appends with the expected
// lists. One table of cases runs twice, once with each string whole and once byte by byte, so the
// result must not depend on how reads are cut. The other tests choose the millisecond times given
// to Feed and Flush, to pin down what an escape, an unfinished sequence or a second Ctrl+C becomes
// as time passes. A decoder carries unfinished input and the last Ctrl+C from call to call, so
// each case starts with a new one.
KeyEvent Char(uint8_t c, uint8_t scan) { return {false, c, scan}; }
// Character 0 marks a key known by its scan code alone: Ext(72) is cursor up, whichever sequence
// the terminal sends for it.
KeyEvent Ext(uint8_t scan) { return {false, 0, scan}; }
const KeyEvent kBreak{true, 0, 0};
const KeyEvent kEsc = Char(27, 0x01);
// Sets nothing but the timeline key; the character and scan code keep their defaults.
KeyEvent Timeline(demolib::TimelineKey key) {
  KeyEvent event;
  event.timeline = key;
  return event;
}
// The table expects the shift flag on the left and right arrows; Shift with Del or F1 is expected
// as the plain Ext key.
KeyEvent ShiftExt(uint8_t scan) {
  KeyEvent event = Ext(scan);
  event.shift = true;
  return event;
}

// An empty keys list means that the bytes must be swallowed without any event. The bytes come from
// a C literal, so a zero byte would cut a case short.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyEvent> keys;
};

// Built on the first call and shared by both table tests. A case must be complete in itself: a
// lone Esc at the end would still be waiting for its timeout and fail the first test.
const std::vector<Case>& Cases() {
  // In the CSI u cases the first number is the character and the second is 1 plus the modifiers
  // (Shift 1, Ctrl 4): 45;5 is '-' with Ctrl, 43;6 is '+' with Ctrl and Shift.
  static const std::vector<Case> cases = {
      {"letter", "a", {Char('a', 0x1E)}},
      {"capital", "Q", {Char('Q', 0x10)}},
      {"digit", "1", {Char('1', 0x02)}},
      {"space", " ", {Char(' ', 0x39)}},
      {"comma", ",", {Char(',', 0x33)}},
      {"enter", "\r", {Char(13, 0x1C)}},
      {"tab", "\t", {Char(9, 0x0F)}},
      {"backspace 127", "\x7f", {Char(8, 0x0E)}},
      {"backspace 8", "\x08", {Char(8, 0x0E)}},
      {"ctrl-a", "\x01", {Char(1, 0x1E)}},
      {"ctrl-c", "\x03", {Char(3, 0x2E)}},
      {"ctrl-z", "\x1a", {Char(26, 0x2C)}},
      {"ctrl-backslash is ctrl-break", "\x1c", {kBreak}},
      {"ctrl-s is pause", "\x13", {KeyEvent{false, 0, 0, false, true}}},
      {"ctrl-q", "\x11", {Char(17, 0x10)}},
      {"up", "\x1b[A", {Ext(72)}},
      {"down", "\x1b[B", {Ext(80)}},
      {"right", "\x1b[C", {Ext(77)}},
      {"left", "\x1b[D", {Ext(75)}},
      {"up, application mode", "\x1bOA", {Ext(72)}},
      {"home", "\x1b[H", {Ext(71)}},
      {"end", "\x1b[F", {Ext(79)}},
      {"home, vt220", "\x1b[1~", {Ext(71)}},
      {"end, vt220", "\x1b[4~", {Ext(79)}},
      {"home, rxvt", "\x1b[7~", {Ext(71)}},
      {"ins", "\x1b[2~", {Ext(82)}},
      {"del", "\x1b[3~", {Ext(83)}},
      {"pgup", "\x1b[5~", {Ext(73)}},
      {"pgdn", "\x1b[6~", {Ext(81)}},
      {"f1", "\x1bOP", {Ext(59)}},
      {"f4", "\x1bOS", {Ext(62)}},
      {"f1, vt220", "\x1b[11~", {Ext(59)}},
      {"f5", "\x1b[15~", {Ext(63)}},
      {"f6", "\x1b[17~", {Ext(64)}},
      {"f10", "\x1b[21~", {Ext(68)}},
      {"f11", "\x1b[23~", {Ext(133)}},
      {"f12", "\x1b[24~", {Ext(134)}},
      {"f1, linux console", "\x1b[[A", {Ext(59)}},
      {"f5, linux console", "\x1b[[E", {Ext(63)}},
      {"ctrl+up", "\x1b[1;5A", {Ext(72)}},
      {"shift+del", "\x1b[3;2~", {Ext(83)}},
      {"shift+f1", "\x1b[1;2P", {Ext(59)}},
      // The timeline's: Shift with the arrows (a second's step while
      // paused), and the speed keys, never the program's.
      {"shift+right", "\x1b[1;2C", {ShiftExt(77)}},
      {"shift+left", "\x1b[1;2D", {ShiftExt(75)}},
      {"ctrl+minus is slower", "\x1f", {Timeline(demolib::TimelineKey::Slower)}},
      {"ctrl+^ is faster", "\x1e", {Timeline(demolib::TimelineKey::Faster)}},
      {"ctrl+] is normal speed", "\x1d", {Timeline(demolib::TimelineKey::NormalSpeed)}},
      {"ctrl+minus, CSI u", "\x1b[45;5u", {Timeline(demolib::TimelineKey::Slower)}},
      {"ctrl+plus, CSI u", "\x1b[43;6u", {Timeline(demolib::TimelineKey::Faster)}},
      {"ctrl+0, CSI u", "\x1b[48;5u", {Timeline(demolib::TimelineKey::NormalSpeed)}},
      {"ctrl+=, modifyOtherKeys", "\x1b[27;5;61~", {Timeline(demolib::TimelineKey::Faster)}},
      {"minus without ctrl, CSI u", "\x1b[45u", {}},
      {"focus report is no key", "\x1b[I", {}},
      {"unknown tilde key", "\x1b[99~", {}},
      {"code page 437 letter", "\xc3\xa9", {Char(0x82, 0)}},
      {"character outside code page 437", "\xe2\x82\xac", {}},
      {"alt+x", "\x1bx", {kEsc, Char('x', 0x2D)}},
      {"keys around a sequence",
       "ab\x1b[Ac",
       {Char('a', 0x1E), Char('b', 0x30), Ext(72), Char('c', 0x2E)}},
  };
  return cases;
}

TEST(TerminalKeys, MapsBytesToKeys) {
  for (const Case& c : Cases()) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    decoder.Feed(c.bytes.data(), c.bytes.size(), 0, keys);
    EXPECT_EQ(keys, c.keys) << c.name;
    // No Flush was called, so the bytes alone must settle the case; anything still held would run
    // into the next read.
    EXPECT_FALSE(decoder.Waiting()) << c.name;
  }
}

// Terminals may deliver a sequence across reads.
TEST(TerminalKeys, SequencesSplitAcrossReadsGiveTheSameKeys) {
  for (const Case& c : Cases()) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    // The index doubles as the time: the ten bytes of the modifyOtherKeys case arrive at 0 to 9
    // ms.
    for (size_t i = 0; i < c.bytes.size(); ++i)
      decoder.Feed(&c.bytes[i], 1, static_cast<int64_t>(i), keys);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

TEST(TerminalKeys, EscAloneIsTheEscKeyAfterTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  // Starting at 1000 instead of 0 shows that the wait is counted from the arrival of the byte.
  decoder.Feed("\x1b", 1, 1000, keys);
  decoder.Flush(1000 + KeyDecoder::kEscapeTimeoutMs - 1, keys);
  EXPECT_TRUE(keys.empty());
  // The limit is inclusive: one millisecond earlier gives nothing, the exact timeout gives the
  // key.
  decoder.Flush(1000 + KeyDecoder::kEscapeTimeoutMs, keys);
  EXPECT_EQ(keys, std::vector<KeyEvent>{kEsc});
  EXPECT_FALSE(decoder.Waiting());
}

TEST(TerminalKeys, EscFollowedSoonIsASequence) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1b", 1, 0, keys);
  // Must leave the Esc pending, so the timeout has to stay above 10 ms; the tests that flush at
  // 100 need it to be no more than that.
  decoder.Flush(10, keys);
  decoder.Feed("[B", 2, 20, keys);
  EXPECT_EQ(keys, std::vector<KeyEvent>{Ext(80)});
}

TEST(TerminalKeys, EscPressedTwiceGivesTwoEscKeys) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1b\x1b", 2, 0, keys);
  // The second Esc settles the first one, then waits itself until the flush.
  EXPECT_EQ(keys, std::vector<KeyEvent>{kEsc});
  decoder.Flush(100, keys);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{kEsc, kEsc}));
}

// A sequence that never finishes was typed by hand: Esc, then its keys.
TEST(TerminalKeys, UnfinishedSequenceTimesOutIntoItsKeys) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1b[", 2, 0, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Flush(100, keys);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{kEsc, Char('[', 0x1A)}));
}

TEST(TerminalKeys, BrokenUtf8IsDropped) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  // The lead byte c3 is not followed by a continuation byte and 80 has no lead byte: both vanish,
  // while the letters after them survive.
  decoder.Feed("\xc3x\x80y", 4, 0, keys);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{Char('x', 0x2D), Char('y', 0x15)}));
  decoder.Feed("\xc3", 1, 0, keys);
  // Unlike a waiting Esc, a lead byte that times out gives no key, so the count stays at two.
  decoder.Flush(100, keys);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_FALSE(decoder.Waiting());
}

// Ctrl+C is a key; the second of two in a row within the window is the
// quit instead, whether they come in one read or two.
TEST(TerminalKeys, CtrlCTwiceWithinASecondIsTheQuit) {
  const KeyEvent ctrl_c = Char(3, 0x2E), quit{false, 0, 0, true};
  const int64_t window = KeyDecoder::kQuitWindowMs;
  struct Step {
    std::string bytes;
    int64_t at;
  };
  // In "a key between" the literal is split after \x03 because the letter a is a hex digit and
  // would become part of the escape.
  const struct {
    const char* name;
    // Steps go to the same decoder in order. The window includes its last millisecond, and a quit
    // uses up the pair, so a third Ctrl+C is an ordinary key again.
    std::vector<Step> steps;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"one", {{"\x03", 0}}, {ctrl_c}},
      {"two in one read", {{"\x03\x03", 0}}, {ctrl_c, quit}},
      {"two at the end of the window", {{"\x03", 0}, {"\x03", window}}, {ctrl_c, quit}},
      {"two too far apart", {{"\x03", 0}, {"\x03", window + 1}}, {ctrl_c, ctrl_c}},
      {"three: the third starts again", {{"\x03\x03\x03", 0}}, {ctrl_c, quit, ctrl_c}},
      {"a key between",
       {{"\x03"
         "a\x03",
         0}},
       {ctrl_c, Char('a', 0x1E), ctrl_c}},
      {"a sequence between", {{"\x03\x1b[A\x03", 0}}, {ctrl_c, Ext(72), ctrl_c}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    for (const Step& step : c.steps)
      decoder.Feed(step.bytes.data(), step.bytes.size(), step.at, keys);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

}  // namespace
