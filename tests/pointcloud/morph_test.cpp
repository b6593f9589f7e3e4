// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "pointcloud.h"

using namespace pointcloud;

namespace {

PointRec g_source[MaxPoints + 1], g_target[MaxPoints + 1], g_morph[MaxPoints + 1];

void Prepare(int count) {
  G = State{};
  G.MorphPoints = g_morph;
  G.PointCount1 = static_cast<uint16_t>(count);
  for (auto& p : g_morph) p = PointRec{7, 7, 7, 0, 0};
}

}  // namespace

TEST(Morph, StepsTruncateTowardZeroAlongTheDifference) {
  struct Case {
    int16_t difference;
    std::vector<std::pair<uint16_t, int16_t>> steps;  // step, offset from the source
  };
  // A difference of -60 at step 99 gives -5940 / 100 = -59.4, cut to -59; rounding down would give
  // -60.
  const Case cases[] = {
      {-60, {{0, 0}, {1, 0}, {2, -1}, {50, -30}, {98, -58}, {99, -59}}},
      {250, {{1, 2}, {2, 5}, {50, 125}, {99, 247}}},
      {1, {{1, 0}, {99, 0}}},
      {-1, {{1, 0}, {99, 0}}},
      {100, {{1, 1}, {37, 37}, {99, 99}}},
  };
  for (const Case& c : cases) {
    Prepare(1);
    g_source[1] = {-20, 5, 100, 0, 0};
    g_target[1] = {static_cast<int16_t>(-20 + c.difference), 5,
                   static_cast<int16_t>(100 - c.difference), 0, 0};
    MorphSetup(g_source, g_target);
    EXPECT_EQ(G.DeltaX[1], c.difference);
    EXPECT_EQ(G.DeltaY[1], 0);
    EXPECT_EQ(G.DeltaZ[1], -c.difference);
    for (auto [step, offset] : c.steps) {
      // The steps can jump from 2 to 50 because a step starts from the source, not from the
      // previous result.
      MorphStep(1, g_source, step);
      EXPECT_EQ(g_morph[1].X, -20 + offset) << c.difference << " step " << step;
      EXPECT_EQ(g_morph[1].Y, 5);
      EXPECT_EQ(g_morph[1].Z, 100 - offset) << c.difference << " step " << step;
    }
  }
}

TEST(Morph, DifferencesAreSixteenBitAndCountsBoundTheWork) {
  Prepare(2);
  g_source[1] = {-32768, 0, 0, 0, 0};
  g_target[1] = {32767, 0, 0, 0, 0};  // 65535 wraps to -1
  // Point 3 lies beyond the count of 2 and differs by 50, so any work on it would show.
  g_source[3] = {0, 0, 0, 0, 0};
  g_target[3] = {50, 50, 50, 0, 0};
  MorphSetup(g_source, g_target);
  EXPECT_EQ(G.DeltaX[1], -1);
  EXPECT_EQ(G.DeltaX[3], 0);  // beyond PointCount1: untouched
  MorphStep(2, g_source, 50);
  // The wrapped difference gives -1 * 50 / 100, which truncates to 0, so the point stays at its
  // source.
  EXPECT_EQ(g_morph[1].X, -32768);
  EXPECT_EQ(g_morph[3].X, 7);  // beyond Count: untouched

  Prepare(0);
  MorphSetup(g_source, g_target);
  MorphStep(0, g_source, 5);
  EXPECT_EQ(g_morph[1].X, 7);
}
