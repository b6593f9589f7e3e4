// SPDX-License-Identifier: MIT
// The stamps' square and arithmetic, and the six-ramp palette.
#include <gtest/gtest.h>

#include "demolib/vga.h"
#include "glowblobs.h"
#include "machine/machine.h"
#include "run.h"

using demolib::FrameBuffer;
using demolib::detail::Rgb6;
using testing_support::RunBody;

namespace {

// Checks the add and subtract stamps against the whole 65536-byte frame buffer, then the DAC
// registers that the blob palette writes. InSquare is the reference for the 19 by 19 square: it
// splits an offset into column and row, so a byte that ran over into a neighbouring row counts as
// outside. The stamps work on the shared FrameBuffer, so the tests fill it with known values
// before stamping. The palette tests set the video mode first, because the mode set loads colours
// of its own.
bool InSquare(int offset, int cx, int cy) {
  const int x = offset % 320, y = offset / 320;
  return offset < 64000 && x >= cx - 9 && x <= cx + 9 && y >= cy - 9 && y <= cy + 9;
}

}  // namespace

TEST(BlobStamps, CoverExactlyTheirSquareOnItsOwnRows) {
  // The centre of the screen and the extreme centres a caller may pass.
  const int centres[][2] = {{160, 100}, {9, 9}, {310, 190}, {9, 190}, {310, 9}};
  // The extreme centres put the square flush with the picture's edges: 310,190 covers columns
  // 301..319 and rows 181..199. One column further right would run into the start of the next row.
  for (const auto& c : centres) {
    FrameBuffer.fill(0);
    glowblobs::AddStamp(static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), 7);
    int wrong = 0;
    // Counting past offset 63999 also catches a stamp that spills into the 1536 bytes below the
    // picture.
    for (int i = 0; i < 65536; ++i)
      wrong += FrameBuffer[static_cast<size_t>(i)] != (InSquare(i, c[0], c[1]) ? 7 : 0);
    EXPECT_EQ(wrong, 0) << "centre " << c[0] << "," << c[1];
  }
  FrameBuffer.fill(0);
  glowblobs::AddStamp(160, 100, 3);
  // Ten pixels from the centre is the first untouched position on each side; nine, at the corners
  // below, is the last one covered.
  for (const auto& p : {std::pair{150, 100}, {170, 100}, {160, 90}, {160, 110}})
    EXPECT_EQ(FrameBuffer[static_cast<size_t>(p.second * 320 + p.first)], 0);
  for (const auto& p : {std::pair{151, 91}, {169, 91}, {151, 109}, {169, 109}})
    EXPECT_EQ(FrameBuffer[static_cast<size_t>(p.second * 320 + p.first)], 3);

  // The subtract walks the same square.
  FrameBuffer.fill(200);
  glowblobs::SubStamp(160, 100, 50);
  int wrong = 0;
  for (int i = 0; i < 65536; ++i)
    wrong += FrameBuffer[static_cast<size_t>(i)] != (InSquare(i, 160, 100) ? 150 : 200);
  EXPECT_EQ(wrong, 0);
}

TEST(BlobStamps, AddWrapsAndSubtractClampsAtZero) {
  struct Case {
    bool add;
    uint8_t amount, before, after;
  };
  // Adding is modulo 256, so 250 + 12 = 262 leaves 6, while subtracting stops at 0, so 5 - 12
  // leaves 0.
  const Case cases[] = {
      {true, 12, 0, 12}, {true, 12, 243, 255}, {true, 12, 250, 6}, {true, 3, 255, 2},
      {false, 12, 5, 0}, {false, 12, 12, 0},   {false, 12, 13, 1}, {false, 12, 250, 238},
      {false, 9, 7, 0},  {false, 9, 9, 0},     {false, 9, 10, 1},  {false, 3, 0, 0},
  };
  for (const Case& c : cases) {
    FrameBuffer.fill(c.before);
    (c.add ? glowblobs::AddStamp : glowblobs::SubStamp)(100, 50, c.amount);
    int wrong = 0;
    for (int y = 41; y <= 59; ++y)
      for (int x = 91; x <= 109; ++x)
        wrong += FrameBuffer[static_cast<size_t>(y * 320 + x)] != c.after;
    EXPECT_EQ(wrong, 0) << (c.add ? "add " : "sub ") << int(c.amount) << " on " << int(c.before);
  }
}

TEST(BlobStamps, SubtractAfterAddRestoresWhatDidNotWrap) {
  // Every value 0..255 lies in the square several times over.
  for (int i = 0; i < 65536; ++i) FrameBuffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
  const auto before = FrameBuffer;
  glowblobs::AddStamp(200, 120, 12);
  glowblobs::SubStamp(200, 120, 12);
  int wrong = 0;
  for (int i = 0; i < 65536; ++i) {
    const uint8_t v = before[static_cast<size_t>(i)];
    // A wrapped add is not undone: 250 becomes 6, and taking 12 from that clamps to 0. The limit
    // is 243, which goes to 255 and back.
    const uint8_t expected = !InSquare(i, 200, 120) ? v : v + 12 <= 255 ? v : 0;
    wrong += FrameBuffer[static_cast<size_t>(i)] != expected;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(BlobPalette, SixRampsInRegisters1To254) {
  RunBody({}, [] {
    demolib::SetVideoMode(0x13);
    auto& dac = demolib::detail::M().vga.dac;
    // A colour no ramp holds marks the registers left alone.
    const Rgb6 mark{63, 0, 63};
    // The fill has to follow the mode set, which would otherwise load its palette over the marks.
    dac.fill(mark);
    glowblobs::SetBlobPalette();
    EXPECT_EQ(dac[0], mark);
    EXPECT_EQ(dac[255], mark);
    for (int i = 1; i <= 254; ++i) EXPECT_NE(dac[static_cast<size_t>(i)], mark) << i;

    // The first three ramps move in steps of two and the last three in steps of one. In the first,
    // register i holds green 2i - 1, so register 12 gives 23.
    const std::pair<int, Rgb6> entries[] = {
        // First and last of each ramp.
        {1, {0, 1, 0}},
        {32, {0, 63, 0}},
        {33, {1, 63, 1}},
        {64, {63, 63, 63}},
        {65, {62, 62, 63}},
        {96, {0, 0, 63}},
        {97, {1, 0, 62}},
        {159, {63, 0, 0}},
        {160, {62, 1, 0}},
        {222, {0, 63, 0}},
        {223, {0, 62, 0}},
        {254, {0, 31, 0}},
        // In the middle.
        {16, {0, 31, 0}},
        {48, {31, 63, 31}},
        {80, {32, 32, 63}},
        {128, {32, 0, 31}},
        {191, {31, 32, 0}},
        // A single cover by blob 1 and by blob 4.
        {3, {0, 5, 0}},
        {12, {0, 23, 0}},
    };
    for (const auto& [reg, rgb] : entries)
      EXPECT_EQ(dac[static_cast<size_t>(reg)], rgb) << "register " << reg;
  });
}

TEST(BlobPalette, LeavesTheModeSetsBlackIn0And255) {
  RunBody({}, [] {
    demolib::SetVideoMode(0x13);
    glowblobs::SetBlobPalette();
    const auto& dac = demolib::detail::M().vga.dac;
    EXPECT_EQ(dac[0], (Rgb6{0, 0, 0}));
    EXPECT_EQ(dac[255], (Rgb6{0, 0, 0}));
  });
}
