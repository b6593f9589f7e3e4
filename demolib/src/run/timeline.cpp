// SPDX-License-Identifier: MIT
// The timeline: speed, steps and seeks (see timeline.h).
#include "run/timeline.h"

#include <algorithm>
#include <cstdio>

#include "run/clock.h"
#include "run/replay.h"
#include "run/state.h"

namespace demolib::detail {
namespace {

constexpr double kSpeeds[] = {0.125, 0.25, 0.5, 1, 2, 4, 8};
constexpr int64_t kTicksPerSecond = 70;

// The sound clocks start again from run time now, as they stand there.
void Rebase(Time now) {
  Run& run = R();
  run.played_base = PlayedTime(now);
  run.shown_base = ShownTime(now);
  run.run_base = now;
}

}  // namespace

Time PlayedTime(Time t) {
  const Run& run = R();
  const Time since = t - run.run_base;
  return run.played_base +
         (run.speed == 1.0 ? since : static_cast<Time>(static_cast<double>(since) / run.speed));
}

Time ShownTime(Time t) {
  const Run& run = R();
  return run.shown_base + (t - run.run_base);
}

int64_t ShownTick(int64_t n) {
  const Run& run = R();
  // The bases differ by whole ticks: a seek lands on one.
  return n + (run.shown_base - run.run_base) / kUnitsPerTick;
}

bool Seeking() { return R().seek_target >= 0; }

double SpeedAfter(TimelineKey key, double speed) {
  switch (key) {
    case TimelineKey::Slower:
      for (auto it = std::rbegin(kSpeeds); it != std::rend(kSpeeds); ++it)
        if (*it < speed) return *it;
      return kMinSpeed;
    case TimelineKey::Faster:
      for (double s : kSpeeds)
        if (s > speed) return s;
      return kMaxSpeed;
    case TimelineKey::NormalSpeed: return 1.0;
    default: return speed;
  }
}

void SetSpeed(double speed) {
  Run& run = R();
  if (speed == run.speed) return;
  Rebase(run.paused ? run.pause_time : Now());
  run.speed = speed;
  if (run.real_time) SetClockSpeed(speed);
  UpdateStatus();
}

int64_t StepTarget(TimelineKey key, int64_t at) {
  switch (key) {
    case TimelineKey::TickForward: return at + 1;
    case TimelineKey::TickBack: return std::max<int64_t>(at - 1, 0);
    case TimelineKey::SecondForward: return at + kTicksPerSecond;
    case TimelineKey::SecondBack: return std::max<int64_t>(at - kTicksPerSecond, 0);
    case TimelineKey::Start: return 0;
    default: return at;
  }
}

std::string StatusText(double speed, bool paused, int64_t tick) {
  std::string text;
  if (speed != 1.0) {
    char number[32];
    std::snprintf(number, sizeof number, "speed %gx", speed);
    text = number;
  }
  if (paused) text += (text.empty() ? "" : ", ") + std::string("paused at tick ") + std::to_string(tick);
  return text;
}

void NoteLog() {
  const Run& run = R();
  if (ReplayArmed())
    KeepReplay(run.name, run.seed, run.log, run.real_time || run.repeats_real_time);
  if (run.display) run.display->ShowLog(run.seed, run.log);
}

void UpdateStatus() {
  Run& run = R();
  if (run.display && !Seeking()) run.display->ShowStatus(StatusText(run.speed, run.paused, run.last_tick));
}

void ArriveAt(int64_t n) {
  Run& run = R();
  run.seek_target = -1;
  // Back in real time where the seek has arrived, paused there; a
  // recording shows this tick next, and the sound devices, silent since
  // the pause, go on from where they stopped.
  const Time now = M().now;
  run.shown_base = (ShownTick(run.pause_tick) + 1) * kUnitsPerTick;
  run.played_base = PlayedTime(run.pause_time);
  run.run_base = n * kUnitsPerTick;
  run.real_time = true;
  SetRealNow(now);
  for (auto& audio : run.audio)
    if (!audio->Plays()) audio->Tone(ShownTime(now), M().tone_hz);
  run.pause_asked = true;
}

void StartStep() {
  Run& run = R();
  const int64_t target = run.step_target;
  run.step_target = -1;
  if (target <= run.last_tick) throw Rewind{target};
  // Forward: the program goes on from here on the virtual clock.
  run.seek_target = target;
  run.real_time = false;
  M().now = std::max(M().now, run.pause_time);
}

}  // namespace demolib::detail
