// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "demolib/trig.h"

using demolib::CosTab;
using demolib::SinTab;

// The divisor is 255, not 256, so entry 255 closes the circle and repeats entry 0. Values are cut
// toward zero: at 32 the sine gives 181.6 and the cosine 180.5, stored as 181 and 180.
TEST(TrigTables, FollowTheRuleExceptAtTheFourStoredCosines) {
  for (int i = 0; i < 256; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 255.0;
    EXPECT_EQ(SinTab[i], static_cast<int>(std::trunc(256.0 * std::sin(a)))) << "SinTab " << i;
    // At 0 and 255 the rule gives 256 where the table holds 255. At 85 and 170 the cosine is -0.5,
    // so the product lies right at -128 and the last bit of rounding decides between -128 and
    // -127.
    if (i == 0 || i == 85 || i == 170 || i == 255) continue;
    EXPECT_EQ(CosTab[i], static_cast<int>(std::trunc(256.0 * std::cos(a)))) << "CosTab " << i;
  }
}

TEST(TrigTables, TellingEntries) {
  struct Entry {
    int index, sin, cos;
  };
  const Entry entries[] = {{0, 0, 255},       {1, 6, 255},     {32, 181, 180}, {63, 255, 4},
                           {64, 255, -1},     {85, 221, -128}, {127, 3, -255}, {128, -3, -255},
                           {170, -221, -127}, {191, -255, -1}, {192, -255, 4}, {254, -6, 255},
                           {255, 0, 255}};
  for (const Entry& e : entries) {
    EXPECT_EQ(SinTab[e.index], e.sin) << e.index;
    EXPECT_EQ(CosTab[e.index], e.cos) << e.index;
  }
}

TEST(TrigTables, RangesAndSums) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_LE(std::abs(SinTab[i]), 255);
    EXPECT_LE(std::abs(CosTab[i]), 255);
    const bool sin_top = i >= 61 && i <= 67, sin_bottom = i >= 188 && i <= 194;
    EXPECT_EQ(SinTab[i] == 255, sin_top) << i;
    EXPECT_EQ(SinTab[i] == -255, sin_bottom) << i;
    EXPECT_EQ(CosTab[i] == -255, i >= 124 && i <= 131) << i;
    EXPECT_EQ(CosTab[i] == 255, i <= 3 || i >= 252) << i;
  }
  EXPECT_EQ(std::accumulate(SinTab.begin(), SinTab.end(), 0), 0);
  // A change to a single entry shifts the sum, also at the four cosines the rule test skips.
  EXPECT_EQ(std::accumulate(CosTab.begin(), CosTab.end(), 0), 253);
}
