// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>

#include "demolib/console.h"
#include "demolib/keyboard.h"
#include "demolib/writer.h"
#include "machine/machine.h"
#include "run.h"
#include "run/state.h"

using namespace demolib;
using testing_support::RunBody;

namespace {

uint16_t Cell(int column, int row) { return detail::M().text.cells[(row - 1) * 80 + column - 1]; }
char Char(int column, int row) { return static_cast<char>(Cell(column, row) & 0xFF); }

// Everything on the screen that is not a blank, as "col,row:char" items.
std::set<std::string> Marks() {
  std::set<std::string> marks;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (Char(column, row) != ' ')
        marks.insert(std::to_string(column) + "," + std::to_string(row) + ":" + Char(column, row));
  return marks;
}

struct ToneEvent {
  detail::Time time;
  uint16_t hz;
};
std::vector<ToneEvent> g_tones;
bool g_pending = false;

// The speaker's changes, as an audio sink of the run gets them.
class ToneLog final : public host::AudioSink {
 public:
  void Tone(detail::Time time, uint16_t hz) override { g_tones.push_back({time, hz}); }
};

void ListenToSpeaker() {
  g_tones.clear();
  detail::R().out.audio.push_back(std::make_unique<ToneLog>());
}

}  // namespace

TEST(Writer, FlightColumnsFollowTheExamplePaths) {
  struct Path {
    int letter, target;
    std::vector<int> columns;  // rows 25, 24, ..., target
  };
  const Path paths[] = {
      {1, 1, {40, 38, 37, 35, 34, 32, 30, 29, 27, 25, 24, 22, 21,
              19, 17, 16, 14, 12, 11, 9,  8,  6,  4,  3,  1}},
      {12, 1, {40, 39, 38, 37, 35, 34, 33, 32, 31, 30, 28, 27, 26,
               25, 24, 23, 21, 20, 19, 18, 17, 16, 14, 13, 12}},
      {70, 1, {40, 41, 43, 44, 45, 46, 48, 49, 50, 51, 53, 54, 55,
               56, 58, 59, 60, 61, 63, 64, 65, 66, 68, 69, 70}},
      {1, 15, {40, 36, 32, 28, 24, 21, 17, 13, 9, 5, 1}},
      {68, 15, {40, 43, 46, 48, 51, 54, 57, 60, 62, 65, 68}},
      {40, 3, std::vector<int>(23, 40)},
  };
  for (const Path& p : paths) {
    std::vector<int> columns;
    for (int r = 25; r >= p.target; --r) columns.push_back(FlightColumn(p.letter, p.target, r));
    EXPECT_EQ(columns, p.columns) << "letter " << p.letter << " row " << p.target;
  }
}

TEST(Writer, PlainLinesLandInPlaceWithOneClickPerLetter) {
  RunBody({}, [] {
    ListenToSpeaker();
    FlyInWriter("Hi!", 1, 12);
    FlyInWriter("ab", 24, 3);  // drawn directly in place
    FlyInWriter("zz", 25, 3);  // no flight: clicks only
    FlyInWriter("", 5, 3);     // nothing at all
  });
  // Only the landed letters remain: every erasing space cleared the flight.
  EXPECT_EQ(Marks(), (std::set<std::string>{"1,1:H", "2,1:i", "3,1:!", "1,24:a", "2,24:b"}));
  EXPECT_EQ(Cell(1, 1) >> 8, 12);
  EXPECT_EQ(Cell(2, 24) >> 8, 3);
  EXPECT_EQ(Cell(40, 25), 0x0320);  // the first erase of row 24's letters
  ASSERT_EQ(g_tones.size(), 14u);   // 7 clicks, on and off
  for (size_t i = 0; i < g_tones.size(); i += 2) {
    const detail::Time start = static_cast<detail::Time>(i / 2) * detail::kUnitsPerMs;
    EXPECT_EQ(g_tones[i].hz, 5000);
    EXPECT_EQ(g_tones[i].time, start);
    EXPECT_EQ(g_tones[i + 1].hz, 0);
    EXPECT_EQ(g_tones[i + 1].time, start + detail::kUnitsPerMs);
  }
}

TEST(Writer, AbortableFormStopsAfterTheFirstStepWhenAKeyIsPending) {
  RunBody({"--keys=0:x"}, [] {
    ListenToSpeaker();
    FlyInWriterAbortable("Hello", 15, 8);
    FlyInWriterAbortable("World", 20, 8);
    g_pending = KeyPressed();
  });
  // Each line leaves its first letter at c(24) of row 24: column 36 for a
  // line aimed at row 15, 32 for row 20.
  EXPECT_EQ(FlightColumn(1, 15, 24), 36);
  EXPECT_EQ(Marks(), (std::set<std::string>{"36,24:H", "32,24:W"}));
  EXPECT_TRUE(g_tones.empty());
  EXPECT_TRUE(g_pending);
}

TEST(Writer, AKeyArrivingDuringAClickCutsTheLineAtTheNextLetter) {
  // Tick 1 falls at 14.27 ms, inside the 15th letter's click: letters 1..15
  // land, the 16th stops after its first flight step.
  RunBody({"--keys=1:x"}, [] {
    ListenToSpeaker();
    FlyInWriterAbortable("abcdefghijklmnopqrstuvwxyz", 10, 8);
  });
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(Char(i, 10), 'a' + i - 1) << i;
  EXPECT_EQ(Char(16, 10), ' ');
  EXPECT_EQ(Char(FlightColumn(16, 10, 24), 24), 'p');
  EXPECT_EQ(g_tones.size(), 30u);
}

TEST(Writer, RandomColourFormUsesColoursOneToFifteen) {
  static std::vector<uint8_t> colours[2];
  for (int run = 0; run < 2; ++run) {
    static int index;
    index = run;
    RunBody({"--seed=" + std::to_string(run + 1)}, [] {
      const std::string line(70, '#');
      FlyInWriterRandomColour(line, 11);
      for (int c = 1; c <= 70; ++c)
        colours[index].push_back(static_cast<uint8_t>(Cell(c, 11) >> 8));
    });
  }
  for (const auto& run : colours)
    for (uint8_t attr : run) {
      EXPECT_GE(attr, 1);
      EXPECT_LE(attr, 15);
    }
  EXPECT_NE(colours[0], colours[1]);
  EXPECT_GT(std::set<uint8_t>(colours[0].begin(), colours[0].end()).size(), 8u);
}
