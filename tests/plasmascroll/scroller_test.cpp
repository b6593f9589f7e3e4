// SPDX-License-Identifier: MIT
// The scroll text, the bitmap's skewed column mapping, the scroll position
// over the wrap and the band.
#include <gtest/gtest.h>

#include <string>

#include "model.h"
#include "run.h"

using namespace plasmascroll;
using demolib::FrameBuffer;
using demolib::RomFont;

namespace {

// Follows the scroll text from string to screen. BuildScrollBitmap turns ScrollText and RomFont
// into columns of single pixels, ScrollStep moves the leftmost column on by G.FrameCount, and
// DrawScrollBand shows 80 columns from there in block rows 42..49, with the shadow buffer's colour
// where no text stands. The bitmap and the shadow pointer live in G, so a test that resets G sets
// up again what it uses.
std::string Positions(int from, int to) {
  std::string s;
  for (int p = from; p <= to; ++p) s += static_cast<char>(ScrollText[static_cast<size_t>(p)]);
  return s;
}

// The font holds 8 bytes a character, one for each pixel row, with bit 7 as the leftmost pixel.
uint8_t GlyphRow(int position, int j) {
  return RomFont[ScrollText[static_cast<size_t>(position)] * 8u + static_cast<size_t>(j)];
}

}  // namespace

TEST(ScrollText, LayoutKeepsThePassTiming) {
  ASSERT_EQ(ScrollText.size(), 246u);
  // Entry 0 equals the index of the last character: 10 blanks, 206 of message, 6 of the wrap mark
  // and 10 blanks make 232.
  EXPECT_EQ(ScrollText[0], 232);
  EXPECT_EQ(Positions(1, 10), std::string(10, ' '));
  for (int p = 11; p <= 216; ++p) {
    EXPECT_GE(ScrollText[p], 32) << p;
    EXPECT_LE(ScrollText[p], 126) << p;
  }
  EXPECT_NE(ScrollText[11], ' ');  // the message starts at 11, it does not pad
  EXPECT_EQ(Positions(217, 222), "<WRAP>");
  EXPECT_EQ(Positions(223, 232), std::string(10, ' '));
  for (int p = 233; p <= 245; ++p) EXPECT_EQ(ScrollText[p], 0) << p;
  EXPECT_EQ(BitMask, (std::array<uint8_t, 8>{1, 2, 4, 8, 16, 32, 64, 128}));
}

TEST(BuildScrollBitmap, ColumnsTakeBits7To1OfTheirPositionAndBit0OfTheNext) {
  G = State{};
  BuildScrollBitmap();
  // Every built column, by the "which position supplies it" form.
  for (int c = 1; c <= BitmapColumns; ++c)
    for (int j = 0; j < 8; ++j)
      ASSERT_EQ(G.ScrollBitmap[c][j], model::BitmapPixel(c, j) ? 1 : 0)
          << "column " << c << " row " << j;
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(G.ScrollBitmap[1][j], GlyphRow(1, j) >> 7 & 1);
    // Bit 0 of position p lands in column 8 * (p - 1), to the left of its own bits 7..1: position
    // 2 fills column 8, then columns 9..15.
    EXPECT_EQ(G.ScrollBitmap[8][j], GlyphRow(2, j) & 1);
    EXPECT_EQ(G.ScrollBitmap[9][j], GlyphRow(2, j) >> 7 & 1);
    EXPECT_EQ(G.ScrollBitmap[1952][j], 0);
    EXPECT_EQ(G.ScrollBitmap[0][j], 0);  // there is no column 0
    // The message's first character: bits 7..1 in columns 81..87.
    for (int bit = 7; bit >= 1; --bit)
      EXPECT_EQ(G.ScrollBitmap[81 + 7 - bit][j], GlyphRow(11, j) >> bit & 1) << bit;
  }
  int set = 0;
  for (int c = 81; c <= 87; ++c)
    for (int j = 0; j < 8; ++j) set += G.ScrollBitmap[c][j];
  // Without a lit pixel here the comparisons above could pass on a blank glyph.
  EXPECT_GT(set, 0);
}

TEST(ScrollStep, AdvancesOnOddFramesAndWrapsTo8) {
  G = State{};
  const std::pair<int, int> telling[] = {{1, 1},       {2, 1},    {3, 2},    {4, 2},
                                         {3742, 1871}, {3743, 8}, {3744, 8}, {3745, 9},
                                         {7470, 1871}, {7471, 8}, {7472, 8}};
  // ScrollPos carries over from frame to frame, so the frames are played in order. The first pass
  // starts at 1; the next starts at 8 and takes 7471 - 3743 = 3728 frames, two for each of the
  // 1864 positions 8..1871.
  for (int f = 1; f <= 7472; ++f) {
    G.FrameCount = f;
    ScrollStep();
    ASSERT_GE(G.ScrollPos, 1) << f;
    ASSERT_LE(G.ScrollPos, 1871) << f;
    if (f >= 3743) {
      ASSERT_GE(G.ScrollPos, 8) << f;
    }
    for (auto [frame, pos] : telling)
      if (frame == f) {
        EXPECT_EQ(G.ScrollPos, pos) << "frame " << f;
      }
  }
}

TEST(DrawScrollBand, ShowsTextIn255AndTheShadowColourElsewhere) {
  static std::array<uint8_t, ShadowBytes> shadow;
  // The remainder stays within 0..250, so no shadow colour can be mistaken for the text's 255.
  for (size_t i = 0; i < shadow.size(); ++i) shadow[i] = static_cast<uint8_t>(i % 251);
  G = State{};
  G.ShadowBuffer = shadow.data();
  BuildScrollBitmap();
  for (uint16_t pos : {uint16_t{1}, uint16_t{8}, uint16_t{90}, uint16_t{1000}, uint16_t{1871}}) {
    FrameBuffer.fill(77);
    G.ScrollPos = pos;
    DrawScrollBand();
    int text = 0;
    for (int j = 0; j < 8; ++j)
      for (int x = 0; x < 80; ++x) {
        const int offset = 3360 + 80 * j + x;
        const bool set = model::BitmapPixel(pos + x, j);
        text += set;
        ASSERT_EQ(FrameBuffer[offset], set ? 255 : shadow[offset])
            << "pos " << pos << " x " << x << " j " << j;
      }
    for (int offset = 0; offset < 3360; ++offset) ASSERT_EQ(FrameBuffer[offset], 77) << offset;
    for (int offset = 4000; offset < 65536; ++offset) ASSERT_EQ(FrameBuffer[offset], 77) << offset;
    // Before the wrap the band is plasma only; right after it, the
    // message's first character stands in screen columns 72..79.
    if (pos == 1871 || pos == 1) {
      EXPECT_EQ(text, 0) << pos;
    }
    if (pos == 8) {
      // From position 8, screen columns 73..79 show bitmap columns 81..87, bits 7..1 of the first
      // character. Equality with text means that nothing else is lit, not even its bit 0 in screen
      // column 72.
      int first = 0;
      for (int j = 0; j < 8; ++j)
        for (int x = 73; x < 80; ++x) first += FrameBuffer[3360 + 80 * j + x] == 255;
      EXPECT_EQ(first, text);
      EXPECT_GT(first, 0);
    }
  }
}

// A frame's plasma pass and band: text blocks stay 255 through the plasma,
// blocks the text leaves show the plasma again in the same frame.
TEST(DrawScrollBand, TextStays255ThroughThePlasmaAndLeavesThePlasmaBehind) {
  testing_support::RunBody({}, [] {
    static std::array<uint8_t, ShadowBytes> shadow;
    G = State{};
    G.ShadowBuffer = shadow.data();
    BuildPlasmaTab();
    BuildScrollBitmap();
    FrameBuffer.fill(0);
    // After 200 frames ScrollPos is 100, so the first character, in bitmap columns 81..87, has
    // come in at the right and gone out at the left.
    for (int f = 1; f <= 200; ++f) {
      G.FrameCount = f;
      std::array<uint8_t, 640> band_before;
      std::copy_n(FrameBuffer.begin() + 3360, 640, band_before.begin());
      DrawPlasma();
      for (int i = 0; i < 640; ++i)
        if (band_before[i] == 255) {
          ASSERT_EQ(FrameBuffer[3360 + i], 255) << f;
        }
      ScrollStep();
      DrawScrollBand();
      for (int j = 0; j < 8; ++j)
        for (int x = 0; x < 80; ++x) {
          const int offset = 3360 + 80 * j + x;
          const bool set = model::BitmapPixel(G.ScrollPos + x, j);
          // DrawPlasma skips a block that the text is about to leave, but its shadow holds the new
          // colour, which the band copies back.
          ASSERT_EQ(FrameBuffer[offset], set ? 255 : shadow[offset]) << f;
          ASSERT_NE(shadow[offset], 255);
        }
    }
  });
}
