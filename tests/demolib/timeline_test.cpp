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
      {TimelineKey::Slower, 1, 0.5},       {TimelineKey::Slower, 0.125, 0.125},
      {TimelineKey::Slower, 0.3, 0.25},    {TimelineKey::Faster, 1, 2},
      {TimelineKey::Faster, 8, 8},         {TimelineKey::Faster, 3, 4},
      {TimelineKey::NormalSpeed, 0.25, 1}, {TimelineKey::TickForward, 2, 2},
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

// While paused, the keys still to come after the tick shown are dropped
// (scripted capture keys stay: they are not the program's), and the status
// says so; running or seeking, nothing is.
TEST(Timeline, DropLaterKeysLeavesTheKeysUpToTheTickShown) {
  ResetRunState(nullptr);
  detail::Run& run = R();
  const auto key = [](int64_t tick, CaptureKey capture = CaptureKey::NoCapture) {
    return ScheduledKey{tick, 0x1E61, false, std::to_string(tick) + ":a", capture};
  };
  const std::vector<ScheduledKey> keys = {key(10), key(20), key(30, CaptureKey::Screenshot),
                                          key(40)};
  run.options.keys = keys;
  run.moment.next_key = 1;
  run.moment.tick = 15;
  for (TimelineState state : {TimelineState::Running, TimelineState::Seeking}) {
    run.timeline.state = state;
    DropLaterKeys();
    EXPECT_EQ(run.options.keys.size(), 4u);
  }
  run.timeline.state = TimelineState::Paused;
  DropLaterKeys();
  ASSERT_EQ(run.options.keys.size(), 2u);
  EXPECT_EQ(run.options.keys[0].tick, 10);
  EXPECT_EQ(run.options.keys[1].capture, CaptureKey::Screenshot);
  const host::TimelineStatus status = Status();
  EXPECT_EQ(status.state, host::TimelineStatus::State::Paused);
  EXPECT_EQ(status.tick, 15);
  EXPECT_EQ(status.note, "dropped 2 keys after tick 15");
  DropLaterKeys();
  EXPECT_EQ(Status().note, "no keys after tick 15");
  ResetRunState(nullptr);
}

// A seek's status: where from, where to and how far it has come.
TEST(Timeline, SeekStatusTellsItsProgress) {
  ResetRunState(nullptr);
  detail::Run& run = R();
  run.moment.tick = 120;
  BeginSeek(90000);
  run.moment.tick = 5000;
  const host::TimelineStatus status = Status();
  EXPECT_EQ(status.state, host::TimelineStatus::State::Seeking);
  EXPECT_EQ(status.seek_from, 120);
  EXPECT_EQ(status.seek_target, 90000);
  EXPECT_EQ(status.seek_reached, 5000);
  EXPECT_EQ(SeekText(1, 5000, 90000), "seeking tick 5000 of 90000");
  EXPECT_EQ(SeekText(0.5, 1, 2), "speed 0.5x, seeking tick 1 of 2");
  ResetRunState(nullptr);
}

// Steps asked for while paused or seeking add up; steps that come to
// nothing leave the pause where it is.
TEST(Timeline, StepsAddUpWhilePausedOrSeeking) {
  ResetRunState(nullptr);
  detail::Run& run = R();
  run.moment.tick = 100;
  run.timeline.state = TimelineState::Paused;
  SeekToward(StepTarget(TimelineKey::TickForward, 100));
  EXPECT_EQ(run.timeline.step_target, 101);
  SeekToward(StepTarget(TimelineKey::SecondForward, run.timeline.step_target));
  EXPECT_EQ(run.timeline.step_target, 171);
  SeekToward(100);
  EXPECT_EQ(run.timeline.step_target, -1);
  BeginSeek(5000);
  SeekToward(StepTarget(TimelineKey::TickBack, run.timeline.seek_target));
  EXPECT_EQ(run.timeline.seek_target, 4999);
  SeekToward(-3);
  EXPECT_EQ(run.timeline.seek_target, 0);
  ResetRunState(nullptr);
}
