// SPDX-License-Identifier: MIT
// The run's timeline in real time: the clock's speed, and pause, step and
// seek. A seek forward runs the program on from where it stands on the
// virtual clock; a seek back starts it again from tick 0 with the input log
// (a run is exact: the same seed and keys at the same ticks give the same
// pictures). Either goes silently, shows nothing until the target, and
// pauses there.
#pragma once
#include <cstdint>
#include <string>

#include "hardware/time.h"
#include "run/host.h"
#include "run/options.h"

namespace demolib::detail {

inline constexpr double kMinSpeed = 0.125, kMaxSpeed = 8;

// Thrown from a pause to seek back; RunProgram starts the program again
// (RestartForSeek) and runs it to target.
struct Rewind {
  int64_t target;
};

// The sound clocks of the sinks (see host::AudioSink::Plays), and the tick
// a recording shows tick n as.
Time PlayedTime(Time t);
Time ShownTime(Time t);
// A sink's own clock.
inline Time SinkTime(const host::AudioSink& audio, Time t) {
  return audio.Plays() ? PlayedTime(t) : ShownTime(t);
}
int64_t ShownTick(int64_t n);
// Whether a seek is under way, and nothing is to be shown or heard.
bool Seeking();

// The speed a speed key asks for from speed.
double SpeedAfter(TimelineKey key, double speed);
// Runs the clock at speed from now on.
void SetSpeed(double speed);
// The tick a step key asks for while paused at tick at.
int64_t StepTarget(TimelineKey key, int64_t at);

// The title's status: "speed 2x", "paused at tick 120", both, or empty.
std::string StatusText(double speed, bool paused, int64_t tick);
void UpdateStatus();
// Tells the display the input log as it stands now.
void NoteLog();

// A seek has reached tick n: back in real time, to pause there.
void ArriveAt(int64_t n);
// After a pause that a step ended: to the step's target (forward: on from
// here on the virtual clock; back: throws Rewind).
void StartStep();

}  // namespace demolib::detail
