// SPDX-License-Identifier: MIT
// The fly-in writer. Every letter flies from column 40 of row 25 up to its
// place, one row per flight step, erasing its previous image; a 1 ms click
// of 5000 Hz follows when it lands.
#include "demolib/writer.h"

#include <cmath>

#include "demolib/console.h"
#include "demolib/keyboard.h"
#include "demolib/random.h"
#include "demolib/sound.h"
#include "machine/machine.h"

namespace demolib {
namespace {

// Abortable stops the writing once KeyPressed reports a key; RandomColour ignores the given colour
// and draws a new one at each flight step.
enum class Form { Plain, Abortable, RandomColour };

// Positions off the screen are skipped rather than written at a stale
// cursor (only lines longer than 80 or rows above the screen reach them).
void PlaceChar(int column, int row, char ch) {
  // The test is made on the ints, before the narrowing to uint8_t: column 257 would otherwise
  // become 1 and land in a visible cell.
  if (column < 1 || column > 80 || row < 1 || row > 25) return;
  GotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
  WriteChar(ch);
}

void Click() {
  ToneOn(5000);
  Delay(1);
  ToneOff();
}

// Flies the letters one after another; spaces fly and click like the rest. A flight blanks the
// cells it crosses below its target, so lines have to be written from the top down: a line flown
// to row 3 after row 10 was written would punch holes in row 10.
void Write(std::string_view text, int16_t target, uint8_t colour, Form form) {
  if (form == Form::RandomColour) Randomize();
  const int length = static_cast<int>(text.size());
  for (int i = 1; i <= length; ++i) {
    if (target <= 24) {
      // Rows above the screen have no cells; the flight ends at row 1 then.
      const int last_row = target < 1 ? 1 : target;
      for (int r = 24; r >= last_row; --r) {
        // The + 1 keeps colour 0, black, out of the draw. A landed letter keeps the colour of its
        // last step.
        TextColor(form == Form::RandomColour ? static_cast<uint8_t>(Random(15) + 1) : colour);
        PlaceChar(FlightColumn(i, target, r), r, text[static_cast<size_t>(i - 1)]);
        PlaceChar(FlightColumn(i, target, r + 1), r + 1, ' ');
        // The pause comes after the blank, so it shows the letter once and not together with its
        // previous image.
        detail::TheRun().PaceFlightStep();
        // Leaving here drops the rest of the line and leaves the current letter where its flight
        // stopped, without a click. The key is not read here.
        if (form == Form::Abortable && KeyPressed()) return;
      }
    }
    // This is outside the target test: a line aimed at row 25 or lower draws nothing but still
    // clicks once per letter.
    Click();
  }
}

}  // namespace

// A straight line from column 40 in row 25 to the letter's own column in the target row, rounded
// to a cell. Letter 1 with target 15 has the quotient 39 / 10 = 3.9: row 24 gives 36.1, so column
// 36, and row 15 gives column 1. Letters past 40 drift right. A target of 25 would divide by zero;
// Write flies only to 24 or less.
int FlightColumn(int letter, int target, int row) {
  const double quotient = (40.0 - letter) / (25.0 - target);
  return static_cast<int>(std::round(40.0 - quotient * (25.0 - row)));
}

void FlyInWriter(std::string_view text, int16_t row, uint8_t colour) {
  Write(text, row, colour, Form::Plain);
}

void FlyInWriterAbortable(std::string_view text, int16_t row, uint8_t colour) {
  Write(text, row, colour, Form::Abortable);
}

void FlyInWriterRandomColour(std::string_view text, int16_t row) {
  Write(text, row, 0, Form::RandomColour);
}

// A key ends only the line in flight, since the writer returns nothing to tell of it: the pause
// and the later calls still run.
void PointcloudEndScreen() {
  constexpr uint8_t kDarkGrey = 8;
  FlyInWriterAbortable("and so do I.......", 1, kDarkGrey);
  Delay(500);
  FlyInWriterAbortable("Quorvel", 2, kDarkGrey);
  FlyInWriterAbortable("Coded by Kestrane [zOX/KRoNAX]", 3, kDarkGrey);
  FlyInWriterAbortable("I wrote these routines a month ago for KRoNAX, but I caught mono", 5,
                       kDarkGrey);
  FlyInWriterAbortable("and spent the next weeks in bed.. Hello to Talvi, who pushed me on", 6,
                       kDarkGrey);
  FlyInWriterAbortable("to come up with time to code something really spiffy for zOX..", 7,
                       kDarkGrey);
  FlyInWriterAbortable("Well, here I am now, a week later and feeling a little better..", 9,
                       kDarkGrey);
  FlyInWriterAbortable("But anyway.. introducing myself to the world, watch the zOX pack", 10,
                       kDarkGrey);
  FlyInWriterAbortable("real soon now, with some help from Orrin of Nullspire..", 11, kDarkGrey);
  FlyInWriterAbortable("Greetz: Brask Oddly, Quenna Vale, Dovik, Ysolde Marr, Harrowe", 12,
                       kDarkGrey);
  FlyInWriterAbortable("Mirelle, Tamsk Verron", 13, kDarkGrey);
  FlyInWriterAbortable("The writer you're looking at was coded by me sometime in '93.. ", 14,
                       kDarkGrey);
  FlyInWriterAbortable("Code is available. Catch me on iRC or contact me in some other way..", 15,
                       kDarkGrey);
}

void PlasmascrollEndScreen() {
  constexpr uint8_t kLightGrey = 7;
  FlyInWriter("Vomplex.", 1, kLightGrey);
  FlyInWriter("by Kestrane [zOX/KRoNAX/Coder Extraordinaire]", 2, kLightGrey);
  FlyInWriter("Greetz to All (THIS MEANS YOU!)", 3, kLightGrey);
  FlyInWriter("If anyone wants my kewl writer, contact me either when I get back", 4, kLightGrey);
  FlyInWriter("on iRC or e-mail or whatever/however/whoever/whenever you can..", 5, kLightGrey);
  FlyInWriter("Special Greetz: (ie. people who's code I almost ripped off..)", 6, kLightGrey);
  FlyInWriter("Orrin/Nullspire for their fine palette guide", 7, kLightGrey);
  FlyInWriter("Talvi/Vexel", 8, kLightGrey);
  FlyInWriter("Mirelle.", 9, kLightGrey);
  // The temporary string lives until the call returns, long enough for the string_view made from
  // it.
  FlyInWriter(std::string(68, '-'), 10, kLightGrey);
  FlyInWriter("Damn... I didn't realize 1650 lines of my OWN code went into this", 11, kLightGrey);
  FlyInWriter("program... it is Pascal for the brains and assembler for the muscle!!!", 12,
              kLightGrey);
}

void GlowblobsEndScreen() {
  constexpr uint8_t kLightGrey = 7;
  constexpr std::string_view kRandomLine =
      "What if I did this kind of thing with weird random color patterns?";
  FlyInWriter("Lumidrop!", 1, kLightGrey);
  FlyInWriter("Coded by Kestrane [zOX/KRoNAX]", 2, kLightGrey);
  FlyInWriter("This is my contribution to anyone who likes staring at Lumidrop", 4, kLightGrey);
  FlyInWriter("for hours on end..", 5, kLightGrey);
  FlyInWriter("Not advertising for any board, simply advertising myself and showing", 7,
              kLightGrey);
  FlyInWriter("off what I can do. I hate ending screens cuz I never have anything", 8, kLightGrey);
  FlyInWriter("to say.. ", 9, kLightGrey);
  FlyInWriter(kRandomLine, 10, kLightGrey);
  FlyInWriterRandomColour(kRandomLine, 11);
}

}  // namespace demolib
