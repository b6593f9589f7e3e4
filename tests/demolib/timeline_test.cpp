// SPDX-License-Identifier: MIT
// The timeline's arithmetic: the speed keys' ladder, the steps' targets,
// the title's status, and the sound clocks that keep time through speed
// changes and seeks.
#include <gtest/gtest.h>

#include "run/state.h"
#include "run/timeline.h"

using namespace demolib;
using namespace demolib::detail;

TEST(Timeline, SpeedKeysHalveAndDoubleWithinTheRange) {
  const struct {
    TimelineKey key;
    double from, to;
  } cases[] = {
      {TimelineKey::Slower, 1, 0.5},         {TimelineKey::Slower, 0.125, 0.125},
      {TimelineKey::Slower, 0.3, 0.25},      {TimelineKey::Faster, 1, 2},
      {TimelineKey::Faster, 8, 8},           {TimelineKey::Faster, 3, 4},
      {TimelineKey::NormalSpeed, 0.25, 1},   {TimelineKey::TickForward, 2, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeedAfter(c.key, c.from), c.to) << c.from;
}

TEST(Timeline, StepsGoATickOrASecondAndNeverBeforeTheStart) {
  const struct {
    TimelineKey key;
    int64_t from, to;
  } cases[] = {
      {TimelineKey::TickForward, 100, 101}, {TimelineKey::TickBack, 100, 99},
      {TimelineKey::TickBack, 0, 0},        {TimelineKey::SecondForward, 100, 170},
      {TimelineKey::SecondBack, 100, 30},   {TimelineKey::SecondBack, 50, 0},
      {TimelineKey::Start, 4321, 0},        {TimelineKey::Faster, 7, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(StepTarget(c.key, c.from), c.to) << c.from;
}

TEST(Timeline, StatusSaysSpeedAndPause) {
  EXPECT_EQ(StatusText(1, false, 5), "");
  EXPECT_EQ(StatusText(1, true, 120), "paused at tick 120");
  EXPECT_EQ(StatusText(0.125, false, 5), "speed 0.125x");
  EXPECT_EQ(StatusText(2, true, 0), "speed 2x, paused at tick 0");
}

// At speed 1 with no seek both clocks are the run's, exactly; a speed change
// stretches the played clock from there on and leaves the shown one alone.
TEST(Timeline, SoundClocksGoOnThroughSpeedChanges) {
  ResetRunState(nullptr);
  for (Time t : {Time{0}, Time{12'345}, 99 * kUnitsPerTick}) {
    EXPECT_EQ(PlayedTime(t), t);
    EXPECT_EQ(ShownTime(t), t);
  }
  EXPECT_EQ(ShownTick(77), 77);
  M().now = 10 * kUnitsPerTick;
  SetSpeed(0.5);
  EXPECT_EQ(PlayedTime(10 * kUnitsPerTick), 10 * kUnitsPerTick);
  EXPECT_EQ(PlayedTime(11 * kUnitsPerTick), 12 * kUnitsPerTick);  // a tick plays twice as long
  EXPECT_EQ(ShownTime(11 * kUnitsPerTick), 11 * kUnitsPerTick);
  EXPECT_EQ(ShownTick(11), 11);
  M().now = 14 * kUnitsPerTick;
  SetSpeed(4);
  EXPECT_EQ(PlayedTime(14 * kUnitsPerTick), 18 * kUnitsPerTick);
  EXPECT_EQ(PlayedTime(18 * kUnitsPerTick), 19 * kUnitsPerTick);
  ResetRunState(nullptr);
}
