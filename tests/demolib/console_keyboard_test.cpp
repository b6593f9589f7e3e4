// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "demolib/console.h"
#include "demolib/keyboard.h"
#include "demolib/random.h"
#include "demolib/sound.h"
#include "demolib/vga.h"
#include "machine/machine.h"
#include "run.h"
#include "run/interrupt.h"
#include "run/state.h"

using namespace demolib;
using testing_support::RunBody;

namespace {

std::vector<int> g_codes;
std::vector<int64_t> g_ticks;
bool g_flag = false;

uint16_t Cell(int column, int row) { return detail::M().text.cells[(row - 1) * 80 + column - 1]; }

}  // namespace

TEST(Console, StartsBlankAndWritesInTheCurrentAttribute) {
  RunBody({}, [] {
    const auto& t = detail::M().text;
    EXPECT_EQ(t.norm_attr, 0x07);
    EXPECT_EQ(Cell(1, 1), 0x0720);
    GotoXY(79, 25);
    TextColor(14);
    WriteChar('x');
    EXPECT_EQ(Cell(79, 25), 0x0E00 | 'x');
    GotoXY(10, 3);
    GotoXY(81, 3);  // off the screen: ignored
    GotoXY(10, 26);
    GotoXY(0, 1);
    WriteChar('a');
    EXPECT_EQ(Cell(10, 3), 0x0E00 | 'a');
    EXPECT_EQ(t.cursor_x, 10);
    EXPECT_EQ(t.cursor_y, 2);
    // The colour keeps the background.
    detail::M().text.text_attr = 0x1F;
    TextColor(4);
    EXPECT_EQ(detail::M().text.text_attr, 0x14);
    // Text mode: blank, cursor home, normal attribute.
    TextMode();
    EXPECT_EQ(Cell(10, 3), 0x0720);
    EXPECT_EQ(t.cursor_x, 0);
    EXPECT_EQ(detail::M().text.text_attr, 0x07);
  });
}

TEST(Console, WritingPastTheLastColumnWrapsAndTheBottomRowScrolls) {
  RunBody({}, [] {
    GotoXY(80, 24);
    WriteString("ab");
    EXPECT_EQ(Cell(80, 24) & 0xFF, 'a');
    EXPECT_EQ(Cell(1, 25) & 0xFF, 'b');
    GotoXY(1, 1);
    WriteChar('t');
    GotoXY(80, 25);
    WriteString("cd");  // scrolls everything up one row
    EXPECT_EQ(Cell(80, 24) & 0xFF, 'c');
    EXPECT_EQ(Cell(1, 25) & 0xFF, 'd');
    EXPECT_EQ(Cell(1, 24) & 0xFF, 'b');
  });
}

TEST(Keyboard, KeysArriveAtTheirTicksAndKeysWithoutACharacterGiveTwoCodes) {
  RunBody({"--keys=2:a,2:f1,4:enter"}, [] {
    g_codes.clear();
    g_ticks.clear();
    WaitRetrace();
    EXPECT_FALSE(KeyPressed());  // tick 1
    WaitRetrace();
    EXPECT_TRUE(KeyPressed());  // tick 2: both keys queued in list order
    EXPECT_TRUE(KeyPressed());  // still there: nothing removed
    for (int i = 0; i < 3; ++i) {
      g_codes.push_back(ReadKey());
      g_ticks.push_back(detail::CurrentTick());
    }
    EXPECT_FALSE(KeyPressed());
    // An empty queue: the read waits for the next listed key's tick...
    g_codes.push_back(ReadKey());
    g_ticks.push_back(detail::CurrentTick());
    // ...and once the list is used up it gets Enter at once.
    g_codes.push_back(ReadKey());
    g_ticks.push_back(detail::CurrentTick());
  });
  EXPECT_EQ(g_codes, (std::vector<int>{'a', 0, 59, 13, 13}));
  EXPECT_EQ(g_ticks, (std::vector<int64_t>{2, 2, 2, 4, 4}));
}

TEST(Keyboard, CtrlBreakWithTheCheckOnEndsAtTheNextConsoleWrite) {
  const int code = RunBody({"--keys=1:x,3:ctrl-break"}, [] {
    g_flag = false;
    for (;;) {
      WaitRetrace();
      WriteEmpty();  // the break of tick 3 ends the program here
      g_flag = detail::CurrentTick() >= 3;
    }
  });
  EXPECT_EQ(code, 255);
  EXPECT_FALSE(g_flag);
  EXPECT_TRUE(detail::M().keyboard.queue.empty());  // the queued x is gone
}

TEST(Keyboard, CtrlBreakReachesAKeyReadAndWritesTheCaretC) {
  const int code = RunBody({"--keys=5:ctrl-break"}, [] {
    GotoXY(1, 1);
    ReadKey();
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(Cell(1, 1) & 0xFF, '^');
  EXPECT_EQ(Cell(2, 1) & 0xFF, 'C');
  EXPECT_EQ(detail::M().text.cursor_y, 1);  // and a line end
}

TEST(Keyboard, CtrlBreakWithTheCheckOffIsAKeyReadingThree) {
  const int code = RunBody({"--keys=1:ctrl-break,1:ctrl-c"}, [] {
    SetBreakCheck(false);
    g_codes.clear();
    WaitRetrace();
    WriteEmpty();
    g_codes.push_back(ReadKey());
    g_codes.push_back(ReadKey());
    g_flag = KeyPressed();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_codes, (std::vector<int>{3, 3}));
  EXPECT_FALSE(g_flag);
}

// A console write skips its steps while nothing is due; each of these makes
// one due again, and the next write must see it.
TEST(Console, AWriteAfterAKeyReadOrADelayNotesItselfAsNeither) {
  static bool key_read_noted = false, key_read_after_write = true;
  static detail::Time end_after_delay = -1, end_after_write = 0;
  const int code = RunBody({"--keys=1:x"}, [] {
    WriteEmpty();
    ReadKey();
    key_read_noted = detail::R().moment.last_call_was_key_read;
    WriteEmpty();
    key_read_after_write = detail::R().moment.last_call_was_key_read;
    Delay(1);
    end_after_delay = detail::R().moment.call_end;
    WriteChar('a');
    end_after_write = detail::R().moment.call_end;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(key_read_noted);
  EXPECT_FALSE(key_read_after_write);
  EXPECT_GE(end_after_delay, 0);
  EXPECT_EQ(end_after_write, -1);
}

TEST(Console, ACtrlBreakNotedWhenTheCheckGoesOffIsAKeyAndNotLaterABreak) {
  // Noted at tick 2 with the check on, not acted on before it goes off: from
  // then on it is the key with code 3, as a press with the check off is, and
  // switching the check on again does not end the run.
  static int writes_after_break = 0;
  static int key = -1;
  const int code = RunBody({"--keys=2:ctrl-break"}, [] {
    writes_after_break = 0;
    key = -1;
    WaitRetrace();
    WaitRetrace();
    SetBreakCheck(false);
    WriteEmpty();
    WriteString("ab");
    writes_after_break = 2;
    SetBreakCheck(true);
    WriteEmpty();
    writes_after_break = 3;
    key = KeyPressed() ? ReadKey() : -1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(writes_after_break, 3);
  EXPECT_EQ(key, 3);
}

TEST(Console, AnEndRequestBetweenWritesEndsTheRunAtTheNextOne) {
  static int writes = 0;
  const int code = RunBody({}, [] {
    writes = 0;
    for (; writes < 1000; ++writes) {
      if (writes == 500) detail::RequestInterrupt();
      WriteEmpty();
    }
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(writes, 500);
}

TEST(Random, SeedIsReproducibleAndValuesStayBelowN) {
  std::vector<int> first, second;
  for (auto* out : {&first, &second}) {
    static std::vector<int>* target;
    target = out;
    RunBody({"--seed=1234"}, [] {
      Randomize();
      for (int i = 0; i < 2000; ++i) target->push_back(Random(15) + 1);
    });
  }
  EXPECT_EQ(first, second);
  std::vector<int> seen(17, 0);
  for (int v : first) {
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 15);
    ++seen[v];
  }
  for (int v = 1; v <= 15; ++v) EXPECT_GT(seen[v], 80) << v;  // roughly uniform
  RunBody({}, [] {
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(1), 0);
  });
}
