// SPDX-License-Identifier: MIT
// The text screen drawn as pixels: font, attributes, blink and cursor.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "machine/machine.h"
#include "picture/text_render.h"

namespace {

using namespace demolib::detail;

// A page of blanks in attribute 07h with the cursor put in the last cell, and the buffer it is
// drawn into. The buffer starts as 0xEE, which is none of the 16 colours, so pixels that were not
// drawn can be told apart.
struct TextPicture {
  Picture picture;
  std::vector<uint8_t> indexes = std::vector<uint8_t>(kTextPixelWidth * kTextPixelHeight, 0xEE);
  TextPicture() {
    picture.text = true;
    picture.cells.fill(0x0720);
    picture.cursor_x = 79;
    picture.cursor_y = 24;
  }
  // The attribute goes in the high byte and the character in the low one: 'A' with 0x4F is stored
  // as 0x4F41.
  void Put(int x, int y, uint8_t ch, uint8_t attr) {
    picture.cells[y * kTextColumns + x] = static_cast<uint16_t>(attr << 8 | ch);
  }
  // By default there is no cursor, blinking characters are in their visible phase, all rows are
  // drawn and cells are nine dots wide.
  void Render(bool cursor = false, bool blink = true, const uint8_t* rows = nullptr, int cell = 9) {
    RenderTextIndexed(picture, cursor, blink, cell, indexes.data(), rows);
  }
  // Holds for nine-dot cells only. With eight dots the lines are packed closer, and the test for
  // those works out its own offsets.
  uint8_t At(int cell_x, int cell_y, int px, int line) const {
    return indexes[(cell_y * kCellHeight + line) * kTextPixelWidth + cell_x * kCellWidth + px];
  }
};

TEST(TextFont, GlyphsAreTheConvertedTerminusBoldVga) {
  // Rows of Terminus Font's bold VGA cut, 8x16, as the console fonts hold them.
  struct Case {
    int code;
    uint8_t rows[16];
  };
  const Case cases[] = {
      {'A', {0, 0, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
      {0x82, {0, 0, 0x18, 0x30, 0, 0x7C, 0xC6, 0xC6, 0xFE, 0xC0, 0xC0, 0x7C, 0, 0, 0, 0}},  // é
      {0x03, {0, 0, 0, 0, 0x66, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C, 0x18, 0, 0, 0, 0}},     // heart
      // The pointer, drawn with the font's full-height triangle.
      {0x10, {0, 0, 0, 0, 0xC0, 0xF0, 0xFC, 0xFF, 0xFF, 0xFC, 0xF0, 0xC0, 0, 0, 0, 0}},
      {0xB0,
       {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88,
        0x22}},  // light shade
      {0xC9,
       {0, 0, 0, 0, 0, 0x7F, 0x7F, 0x60, 0x6F, 0x6F, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C,
        0x6C}},  // double down and right
  };
  // One byte is one row of the glyph, with bit 7 as the leftmost dot.
  for (const Case& c : cases)
    for (int y = 0; y < 16; ++y)
      EXPECT_EQ(kTextFont[c.code][y], c.rows[y]) << "code " << c.code << " row " << y;
  for (int y = 0; y < 16; ++y) EXPECT_EQ(kTextFont[0xDB][y], 0xFF) << "full block, row " << y;
}

TEST(TextFont, EveryCodeHasItsOwnGlyphAndOnlyBlanksAreEmpty) {
  // A console font lists look-alikes for characters it lacks (a single line
  // for a double one, an arrow for a triangle): none may stand in for a
  // code's own shape, so no two codes but the blanks look the same.
  std::map<std::vector<uint8_t>, int> seen;
  for (int code = 0; code < 256; ++code) {
    const std::vector<uint8_t> glyph(kTextFont[code], kTextFont[code] + 16);
    const bool blank = code == 0 || code == 0x20 || code == 0xFF;
    EXPECT_EQ(glyph == std::vector<uint8_t>(16, 0), blank) << "code " << code;
    // emplace keeps the entry already there, so it->second is the first code with this shape and
    // the message can name both.
    const auto [it, fresh] = seen.emplace(glyph, code);
    // The three blanks share one empty glyph by design, so only the other codes must be new to the
    // map.
    if (!blank) {
      EXPECT_TRUE(fresh) << "code " << code << " looks like code " << it->second;
    }
  }
}

TEST(TextFont, CodesShowCodePage437) {
  const std::pair<int, uint16_t> cases[] = {{0x01, 0x263A}, {0x41, 'A'},    {0x7F, 0x2302},
                                            {0x82, 0x00E9}, {0xC4, 0x2500}, {0xDB, 0x2588},
                                            {0xE1, 0x00DF}, {0xFE, 0x25A0}};
  // The table gives the Unicode code point for each character code, so plain ASCII letters map to
  // themselves.
  for (const auto& [code, cp] : cases) EXPECT_EQ(kCodePage437[code], cp) << "code " << code;
}

TEST(TextRender, AttributeColoursAndLineGraphicsNinthColumn) {
  TextPicture t;
  t.Put(0, 0, 0xDB, 0x1E);  // full block, yellow on blue
  t.Put(1, 0, 0xC4, 0x07);  // horizontal line: continues into the 9th column
  t.Put(2, 0, 0xB2, 0x07);  // dark shade: outside C0h..DFh, 9th column blank
  t.Put(3, 0, 'A', 0x4F);   // white on red
  t.Render();
  // The low four bits of an attribute are the foreground and the next three the background: 0x1E
  // gives 14 on 1, 0x4F gives 15 on 4.
  for (int line = 0; line < 16; ++line) {
    for (int px = 0; px < 9; ++px) EXPECT_EQ(t.At(0, 0, px, line), 14);
    EXPECT_EQ(t.At(1, 0, 8, line), t.At(1, 0, 7, line)) << "line " << line;
    EXPECT_EQ(t.At(2, 0, 8, line), 0) << "line " << line;
    // The mask walks from the left, 0x80 for dot 0 to 0x01 for dot 7. The ninth dot has no bit in
    // the font, so it is checked apart.
    for (int px = 0; px < 8; ++px)
      EXPECT_EQ(t.At(3, 0, px, line), (kTextFont['A'][line] & (0x80 >> px)) ? 15 : 4);
    EXPECT_EQ(t.At(3, 0, 8, line), 4);
  }
  EXPECT_EQ(t.At(1, 0, 8, 7), 7) << "the line of code C4h is lit in row 7";
}

TEST(TextRender, NinthColumnRepeatsTheEighthOnlyForLineGraphics) {
  TextPicture t;
  // Lays all 256 codes out in reading order, in one attribute, so that a dot is either 14 or 1.
  for (int code = 0; code < 256; ++code)
    t.Put(code % kTextColumns, code / kTextColumns, code, 0x1E);
  t.Render();
  for (int code = 0; code < 256; ++code) {
    const bool line_graphics = code >= 0xC0 && code <= 0xDF;
    // Counts lit ninth dots, since an empty eighth column would let the comparison pass without
    // showing that anything is repeated.
    int lit = 0;
    for (int line = 0; line < 16; ++line) {
      const int x = code % kTextColumns, y = code / kTextColumns;
      const uint8_t eighth = t.At(x, y, 7, line), ninth = t.At(x, y, 8, line);
      EXPECT_EQ(ninth, line_graphics ? eighth : 1) << "code " << code << " line " << line;
      lit += ninth == 14;
    }
    // Those that reach the right edge join the next cell (C4h, C9h, DBh...).
    if (code == 0xC4 || code == 0xCD || code == 0xC9 || code == 0xDB || code == 0xDF) {
      EXPECT_GT(lit, 0) << "code " << code;
    }
  }
}

TEST(TextRender, BlinkBitBlinksAndLimitsTheBackground) {
  TextPicture t;
  t.Put(5, 3, 0xDB, 0x9E);  // blinking yellow on blue
  t.Put(6, 3, ' ', 0xF0);   // bit 7 is blink: background 7, not 15
  // 0x9E is bit 7, background 1 and foreground 14. In this phase the character shows as if bit 7
  // were clear.
  t.Render(false, true);
  EXPECT_EQ(t.At(5, 3, 0, 0), 14);
  EXPECT_EQ(t.At(6, 3, 0, 0), 7);
  // In the other phase the foreground gives way to the background. The background itself does not
  // change, so the blank in 0xF0 stays 7.
  t.Render(false, false);
  EXPECT_EQ(t.At(5, 3, 0, 0), 1) << "blinked off: background only";
  EXPECT_EQ(t.At(6, 3, 0, 0), 7);
}

TEST(TextRender, CursorUnderlinesItsCellInTheForeground) {
  TextPicture t;
  // A blank, so any dot in the foreground colour 10 must come from the cursor.
  t.Put(10, 2, ' ', 0x1A);
  t.picture.cursor_x = 10;
  t.picture.cursor_y = 2;
  t.Render(true);
  for (int line = 0; line < 16; ++line)
    for (int px = 0; px < 9; ++px) {
      const bool cursor = line >= kCursorFirstLine && line <= kCursorLastLine;
      EXPECT_EQ(t.At(10, 2, px, line), cursor ? 10 : 1) << px << "," << line;
    }
  // Copied now because the next Render draws over the same buffer.
  const std::vector<uint8_t> with_cursor = t.indexes;
  t.Render(false);
  int differing = 0;
  for (size_t i = 0; i < with_cursor.size(); ++i) differing += with_cursor[i] != t.indexes[i];
  EXPECT_EQ(differing, 9 * (kCursorLastLine - kCursorFirstLine + 1)) << "only the cursor's lines";
}

TEST(TextRender, EightDotCellsLeaveOutTheNinthColumn) {
  TextPicture t;
  // 37 and 11 are odd, so their multiples run through all 256 values before repeating: any 256
  // cells in a row hold every attribute and every character.
  for (int i = 0; i < kTextColumns * kTextRows; ++i)
    t.picture.cells[static_cast<size_t>(i)] =
        static_cast<uint16_t>((i * 37 % 256) << 8 | (i * 11 % 256));
  t.picture.cursor_x = 33;
  t.picture.cursor_y = 7;
  t.Render(true);
  const std::vector<uint8_t> nine = t.indexes;
  // Eight-dot lines go into the same buffer, packed at 8 dots per column with no gap where the
  // ninth dots were.
  t.Render(true, true, nullptr, 8);
  long wrong = 0;
  // Each eight-dot pixel is looked up in the nine-dot picture by cell and dot: x = 17 is dot 1 of
  // cell 2, which lies at 2 * 9 + 1 = 19.
  for (int y = 0; y < kTextPixelHeight; ++y)
    for (int x = 0; x < kTextColumns * 8; ++x)
      wrong += t.indexes[static_cast<size_t>(y * kTextColumns * 8 + x)] !=
               nine[static_cast<size_t>(y * kTextPixelWidth + x / 8 * 9 + x % 8)];
  EXPECT_EQ(wrong, 0);
}

TEST(TextRender, BlinkCountersFollowTheFrameCount) {
  // The cursor is on for 8 ticks and off for 8; blinking characters are on for 16 and off for 16.
  // Both start visible at tick 0.
  for (int64_t tick : {0, 7, 16, 23, 32}) EXPECT_TRUE(CursorVisibleAt(tick)) << tick;
  for (int64_t tick : {8, 15, 24, 31}) EXPECT_FALSE(CursorVisibleAt(tick)) << tick;
  for (int64_t tick : {0, 15, 32}) EXPECT_TRUE(BlinkVisibleAt(tick)) << tick;
  for (int64_t tick : {16, 31}) EXPECT_FALSE(BlinkVisibleAt(tick)) << tick;
}

TEST(TextRender, SelectedRowsOnlyAndRgbOfTheSamePicture) {
  TextPicture t;
  t.Put(0, 0, 'A', 0x07);
  t.Put(0, 1, 'B', 0x07);
  // One byte per text row, and a zero leaves that row's pixels as they were.
  uint8_t rows[kTextRows] = {};
  rows[1] = 1;
  t.Render(false, true, rows);
  EXPECT_EQ(t.At(0, 0, 0, 0), 0xEE) << "row 0 left alone";
  EXPECT_NE(t.At(0, 1, 0, 0), 0xEE);

  t.Put(0, 0, 0xDB, 0x06);  // brown: the VGA's 42,21,0
  t.Render();
  std::vector<uint8_t> rgb;
  RenderText(t.picture, false, rgb);
  ASSERT_EQ(rgb.size(), t.indexes.size() * 3);
  // The VGA's six-bit levels are stretched to eight bits: 42 * 255 / 63 = 170 and 21 * 255 / 63 =
  // 85.
  EXPECT_EQ(rgb[0], 170);
  EXPECT_EQ(rgb[1], 85);
  EXPECT_EQ(rgb[2], 0);
  // A sample is enough here, and a step of 997 is no multiple of the line width, so the samples
  // fall in changing columns.
  for (size_t i = 0; i < t.indexes.size(); i += 997) {
    uint8_t r, g, b;
    TextColourRgb(t.indexes[i], r, g, b);
    EXPECT_EQ(rgb[i * 3], r);
    EXPECT_EQ(rgb[i * 3 + 1], g);
    EXPECT_EQ(rgb[i * 3 + 2], b);
  }
}

}  // namespace
