// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "pointcloud.h"

using namespace pointcloud;

namespace {

// One row: the point, its three angles in 256ths of a full turn, so 255 is one step back, and the
// expected result.
struct Rotation {
  int16_t x, y, z;
  uint8_t ax, ay, az;
  int16_t rx, ry, rz;
};

}  // namespace

// The frame 64 rows pin the order of the turns, az first, then ay, then ax: (100, 50, -30) goes
// near (50, -100, -30), then (-30, -100, -50), then (-30, -50, 100). Another order gives a
// different point.
TEST(RotatePoint, CasesFromTheArithmetic) {
  const Rotation cases[] = {
      {100, 0, 0, 0, 0, 1, 99, -3, 0},   // floor, not truncation: -600 >> 8 = -3
      {0, 0, 100, 64, 0, 0, 0, 99, -1},  // CosTab[64] = -1
      {0, 0, 100, 0, 64, 0, -100, 0, -1},
      {100, 50, -30, 1, 255, 1, 99, 46, -31},  // frame 1
      {-60, 40, 80, 1, 255, 1, -59, 42, 77},
      {100, 50, -30, 64, 192, 64, -30, -50, 99},  // frame 64
      {-60, 40, 80, 64, 192, 64, 80, -40, -59},
      {30000, -30000, 12345, 0, 0, 0, 30000, -30000, 12345},  // angle 0 skips the step
  };
  for (const Rotation& c : cases) {
    // RotatePoint turns its arguments in place, so copies keep the row intact for the messages.
    int16_t x = c.x, y = c.y, z = c.z;
    RotatePoint(x, y, z, c.ax, c.ay, c.az);
    EXPECT_EQ(x, c.rx) << c.x << " " << c.y << " " << c.z << " @" << int(c.ax) << "," << int(c.ay)
                       << "," << int(c.az);
    EXPECT_EQ(y, c.ry) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(z, c.rz) << c.x << " " << c.y << " " << c.z;
  }
}

TEST(RotatePoint, ProductsAndSumsWrapAtSixteenBits) {
  // 2000 * 255 = 510000 keeps its low 16 bits (-14288), and the shift
  // applies to that: -14288 >> 8 = -56.
  int16_t x = 2000, y = 0, z = 0;
  RotatePoint(x, y, z, 0, 0, 1);
  EXPECT_EQ(x, -56);
}

// The offsets ox and oy are added after the division, while oz joins the divisor. In the second
// row the divisor is -31 + 2 + 256 = 227, so sx = 160 + 79 + 25344 / 227 = 350 and sy = 100 +
// 11776 / 227 = 151.
TEST(ProjectPoint, PerspectiveAroundTheCentre) {
  struct Case {
    int16_t x, y, z, ox, oy, oz, sx, sy;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 160, 100},
      {99, 46, -31, 79, 0, 2, 350, 151},  // frame 1, off the screen
      {-59, 42, 77, 79, 0, 2, 194, 132},
      {0, 0, 0, 79, 0, 2, 239, 100},
      {-30, -50, 99, 0, 0, 89, 143, 72},  // frame 64
      {80, -40, -59, 0, 0, 89, 231, 65},
      {10, -10, 256, 0, 0, 0, 165, 95},  // depth 256: half size
  };
  for (const Case& c : cases) {
    int16_t sx = 0, sy = 0;
    ProjectPoint(c.x, c.y, c.z, c.ox, c.oy, c.oz, sx, sy);
    EXPECT_EQ(sx, c.sx) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(sy, c.sy) << c.x << " " << c.y << " " << c.z;
  }
}

// A quotient held at 32767 pushes the 16-bit sum past its top: 160 + 79 + 32767 = 33006 wraps to
// -32530, left of the screen.
TEST(ProjectPoint, ADivisorOfZeroOrAnOverflowingQuotientLandsOffTheScreen) {
  struct Case {
    int16_t x, y, z, ox;
  };
  // z = -256 gives D = 0; z = -257 with y*256 = -32768 gives D = -1.
  const Case cases[] = {
      {5, -5, -256, 79}, {5, -5, -256, -79}, {0, -128, -257, 0}, {-128, 1, -257, 79}};
  for (const Case& c : cases) {
    int16_t sx = 0, sy = 0;
    ProjectPoint(c.x, c.y, c.z, c.ox, 0, 0, sx, sy);
    // Both coordinates must be tested together: in the third row sx stays at 160 and only sy
    // leaves the screen.
    const bool on_screen = sx >= 1 && sx <= 319 && sy >= 1 && sy <= 199;
    EXPECT_FALSE(on_screen) << sx << "," << sy;
  }
  int16_t sx = 0, sy = 0;
  ProjectPoint(0, 0, -256, 0, 0, 0, sx, sy);  // 0 / 0: the centre
  EXPECT_EQ(sx, 160);
  EXPECT_EQ(sy, 100);
}

TEST(ProjectPoint, EveryDividendOverEveryDivisorTruncatesAsTheIntegerDivision) {
  // The dividend is X * 256 cut to 16 bits: 256 values, each over every
  // 16-bit divisor, against the 16-bit division (truncating, saturating).
  for (int x = -128; x < 128; ++x) {
    const int a = x * 256;
    for (int z = -32768; z <= 32767; ++z) {
      // The divisor wraps too: z = 32767 gives 33023, which becomes -32513. The loop over z thus
      // meets each 16-bit divisor once, zero included.
      const int d = static_cast<int16_t>(z + 256);
      int q = d != 0 ? a / d : a > 0 ? 32767 : a < 0 ? -32768 : 0;
      // Only -32768 / -1 = 32768 exceeds the range; no quotient falls below -32768, so there is no
      // lower clamp.
      if (q > 32767) q = 32767;
      int16_t sx = 0, sy = 0;
      ProjectPoint(static_cast<int16_t>(x), 0, static_cast<int16_t>(z), 0, 0, 0, sx, sy);
      ASSERT_EQ(sx, static_cast<int16_t>(160 + q)) << a << " / " << d;
    }
  }
}

// Checks the whole-set routine against RotatePoint, ProjectPoint and DepthColour, point by point.
// Odd rounds use full-range coordinates to provoke wrapping, even rounds small ones.
TEST(ProjectSet, EveryLaneIsTheOnePointSteps) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-32768, 32767), small(-200, 200), angle(0, 255);
  // Points count from 1, so element 0 is neither filled nor compared.
  std::vector<PointRec> set(MaxPoints + 1);
  for (int round = 0; round < 64; ++round) {
    for (size_t i = 1; i <= MaxPoints; ++i) {
      auto pick = [&] {
        return static_cast<int16_t>(round % 2 ? coordinate(random) : small(random));
      };
      set[i] = {pick(), pick(), pick(), 0, 0};
    }
    // Zero angles skip their turns; the rest are any.
    const uint8_t ax = round % 4 == 1 ? 0 : static_cast<uint8_t>(angle(random));
    const uint8_t ay = round % 4 == 2 ? 0 : static_cast<uint8_t>(angle(random));
    const uint8_t az = round % 4 == 3 ? 0 : static_cast<uint8_t>(angle(random));
    // An oz of -256 cancels the 256 in the divisor, leaving the turned z alone, so zero and
    // negative divisors turn up among small coordinates.
    const int16_t ox = static_cast<int16_t>(small(random)),
                  oy = static_cast<int16_t>(small(random)),
                  oz = static_cast<int16_t>(round % 8 == 0 ? -256 : small(random));
    Projection p{};
    ProjectSet(set.data(), ax, ay, az, ox, oy, oz, p);
    for (size_t i = 1; i <= MaxPoints; ++i) {
      int16_t x = set[i].X, y = set[i].Y, z = set[i].Z, sx = 0, sy = 0;
      RotatePoint(x, y, z, ax, ay, az);
      ProjectPoint(x, y, z, ox, oy, oz, sx, sy);
      ASSERT_EQ(p.ScreenX[i], sx) << "round " << round << " point " << i;
      ASSERT_EQ(p.ScreenY[i], sy) << "round " << round << " point " << i;
      // The colour comes from z after the turns, not from the stored Z.
      ASSERT_EQ(p.Colour[i], DepthColour(z, oz)) << "round " << round << " point " << i;
    }
  }
}

// The colour is 23 - depth / 25, so truncation makes the middle band run from -24 to 24, wider
// than the others.
TEST(DepthColour, BandsOfTwentyFiveTruncatedTowardZero) {
  const std::pair<int, int> cases[] = {{0, 23},    {-24, 23},  {24, 23},   {25, 22},  {-25, 24},
                                       {-217, 31}, {-200, 31}, {-199, 30}, {174, 17}, {175, 16},
                                       {199, 16},  {200, 15},  {216, 15}};
  for (auto [depth, colour] : cases) {
    EXPECT_EQ(DepthColour(static_cast<int16_t>(depth), 0), colour) << depth;
    // The same depth split between z and oz must give the same colour, as only their sum counts.
    EXPECT_EQ(DepthColour(static_cast<int16_t>(depth - 50), 50), colour) << depth;
  }
  // 23 - 800 = -777, whose low 8 bits are 247: the colour is cut, not clamped.
  EXPECT_EQ(DepthColour(20000, 0), static_cast<uint8_t>(23 - 800));  // low 8 bits
}
