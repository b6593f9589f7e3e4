// The text screen drawn as pixels: font, attributes, blink and cursor.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "run/text_render.h"

namespace {

using namespace demolib::detail;

struct TextPicture {
  Picture picture;
  std::vector<uint8_t> indexes = std::vector<uint8_t>(kTextPixelWidth * kTextPixelHeight, 0xEE);
  TextPicture() {
    picture.text = true;
    picture.cells.fill(0x0720);
    picture.cursor_x = 79;
    picture.cursor_y = 24;
  }
  void Put(int x, int y, uint8_t ch, uint8_t attr) {
    picture.cells[y * kTextColumns + x] = static_cast<uint16_t>(attr << 8 | ch);
  }
  void Render(bool cursor = false, bool blink = true, const uint8_t* rows = nullptr, int cell = 9) {
    RenderTextIndexed(picture, cursor, blink, cell, indexes.data(), rows);
  }
  uint8_t At(int cell_x, int cell_y, int px, int line) const {
    return indexes[(cell_y * kCellHeight + line) * kTextPixelWidth + cell_x * kCellWidth + px];
  }
};

TEST(TextFont, LettersAreUnifontGlyphsAndOnlyBlanksAreEmpty) {
  // "A" in GNU Unifont: 0000000018242442427E424242420000.
  const uint8_t a[16] = {0,    0,    0,    0,    0x18, 0x24, 0x24, 0x42,
                         0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0,    0};
  for (int y = 0; y < 16; ++y) EXPECT_EQ(kTextFont['A'][y], a[y]) << "row " << y;
  for (int code = 0; code < 256; ++code) {
    int lit = 0;
    for (int y = 0; y < 16; ++y) lit += kTextFont[code][y] != 0;
    const bool blank = code == 0 || code == 0x20 || code == 0xFF;
    EXPECT_EQ(lit == 0, blank) << "code " << code;
  }
  for (int y = 0; y < 16; ++y) EXPECT_EQ(kTextFont[0xDB][y], 0xFF) << "full block, row " << y;
}

TEST(TextFont, CodesShowCodePage437) {
  const std::pair<int, uint16_t> cases[] = {{0x01, 0x263A}, {0x41, 'A'},    {0x7F, 0x2302},
                                            {0x82, 0x00E9}, {0xC4, 0x2500}, {0xDB, 0x2588},
                                            {0xE1, 0x00DF}, {0xFE, 0x25A0}};
  for (const auto& [code, cp] : cases) EXPECT_EQ(kCodePage437[code], cp) << "code " << code;
}

TEST(TextRender, AttributeColoursAndLineGraphicsNinthColumn) {
  TextPicture t;
  t.Put(0, 0, 0xDB, 0x1E);  // full block, yellow on blue
  t.Put(1, 0, 0xC4, 0x07);  // horizontal line: continues into the 9th column
  t.Put(2, 0, 0xB2, 0x07);  // dark shade: outside C0h..DFh, 9th column blank
  t.Put(3, 0, 'A', 0x4F);   // white on red
  t.Render();
  for (int line = 0; line < 16; ++line) {
    for (int px = 0; px < 9; ++px) EXPECT_EQ(t.At(0, 0, px, line), 14);
    EXPECT_EQ(t.At(1, 0, 8, line), t.At(1, 0, 7, line)) << "line " << line;
    EXPECT_EQ(t.At(2, 0, 8, line), 0) << "line " << line;
    for (int px = 0; px < 8; ++px)
      EXPECT_EQ(t.At(3, 0, px, line), (kTextFont['A'][line] & (0x80 >> px)) ? 15 : 4);
    EXPECT_EQ(t.At(3, 0, 8, line), 4);
  }
  EXPECT_EQ(t.At(1, 0, 8, 7), 7) << "the line of code C4h is lit in row 7";
}

TEST(TextRender, BlinkBitBlinksAndLimitsTheBackground) {
  TextPicture t;
  t.Put(5, 3, 0xDB, 0x9E);  // blinking yellow on blue
  t.Put(6, 3, ' ', 0xF0);   // bit 7 is blink: background 7, not 15
  t.Render(false, true);
  EXPECT_EQ(t.At(5, 3, 0, 0), 14);
  EXPECT_EQ(t.At(6, 3, 0, 0), 7);
  t.Render(false, false);
  EXPECT_EQ(t.At(5, 3, 0, 0), 1) << "blinked off: background only";
  EXPECT_EQ(t.At(6, 3, 0, 0), 7);
}

TEST(TextRender, CursorUnderlinesItsCellInTheForeground) {
  TextPicture t;
  t.Put(10, 2, ' ', 0x1A);
  t.picture.cursor_x = 10;
  t.picture.cursor_y = 2;
  t.Render(true);
  for (int line = 0; line < 16; ++line)
    for (int px = 0; px < 9; ++px) {
      const bool cursor = line >= kCursorFirstLine && line <= kCursorLastLine;
      EXPECT_EQ(t.At(10, 2, px, line), cursor ? 10 : 1) << px << "," << line;
    }
  const std::vector<uint8_t> with_cursor = t.indexes;
  t.Render(false);
  int differing = 0;
  for (size_t i = 0; i < with_cursor.size(); ++i) differing += with_cursor[i] != t.indexes[i];
  EXPECT_EQ(differing, 9 * (kCursorLastLine - kCursorFirstLine + 1)) << "only the cursor's lines";
}

TEST(TextRender, EightDotCellsLeaveOutTheNinthColumn) {
  TextPicture t;
  for (int i = 0; i < kTextColumns * kTextRows; ++i)
    t.picture.cells[static_cast<size_t>(i)] =
        static_cast<uint16_t>((i * 37 % 256) << 8 | (i * 11 % 256));
  t.picture.cursor_x = 33;
  t.picture.cursor_y = 7;
  t.Render(true);
  const std::vector<uint8_t> nine = t.indexes;
  t.Render(true, true, nullptr, 8);
  long wrong = 0;
  for (int y = 0; y < kTextPixelHeight; ++y)
    for (int x = 0; x < kTextColumns * 8; ++x)
      wrong += t.indexes[static_cast<size_t>(y * kTextColumns * 8 + x)] !=
               nine[static_cast<size_t>(y * kTextPixelWidth + x / 8 * 9 + x % 8)];
  EXPECT_EQ(wrong, 0);
}

TEST(TextRender, BlinkCountersFollowTheFrameCount) {
  for (int64_t tick : {0, 7, 16, 23, 32}) EXPECT_TRUE(CursorVisibleAt(tick)) << tick;
  for (int64_t tick : {8, 15, 24, 31}) EXPECT_FALSE(CursorVisibleAt(tick)) << tick;
  for (int64_t tick : {0, 15, 32}) EXPECT_TRUE(BlinkVisibleAt(tick)) << tick;
  for (int64_t tick : {16, 31}) EXPECT_FALSE(BlinkVisibleAt(tick)) << tick;
}

TEST(TextRender, SelectedRowsOnlyAndRgbOfTheSamePicture) {
  TextPicture t;
  t.Put(0, 0, 'A', 0x07);
  t.Put(0, 1, 'B', 0x07);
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
  EXPECT_EQ(rgb[0], 170);
  EXPECT_EQ(rgb[1], 85);
  EXPECT_EQ(rgb[2], 0);
  for (size_t i = 0; i < t.indexes.size(); i += 997) {
    uint8_t r, g, b;
    TextColourRgb(t.indexes[i], r, g, b);
    EXPECT_EQ(rgb[i * 3], r);
    EXPECT_EQ(rgb[i * 3 + 1], g);
    EXPECT_EQ(rgb[i * 3 + 2], b);
  }
}

}  // namespace
