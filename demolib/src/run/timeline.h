// SPDX-License-Identifier: MIT
// The run's timeline in real time: the clock's speed, and pause, step and
// seek, as a state machine (TimelineState in run/state.h: running, paused,
// seeking; every transition is here). A seek forward runs the program on
// from where it stands on the virtual clock; a seek back starts it again
// from tick 0 with the input log (a run is exact: the same seed and keys
// at the same ticks give the same pictures). Either goes silently, shows
// nothing until the target, and pauses there.
#pragma once
#include <cstdint>
#include <string>

#include "hardware/time.h"
#include "run/host.h"
#include "run/options.h"

namespace demolib::detail {

inline constexpr double kMinSpeed = 0.125, kMaxSpeed = 8;

// Thrown from a pause or a seek to seek back; RunProgram starts the
// program again (RestartForSeek) and runs it to target.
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
// Whether the program is held (paused or seeking): it gets no keys, and
// the step keys are the timeline's.
bool Held();

// The speed a speed key asks for from speed.
double SpeedAfter(TimelineKey key, double speed);
// Runs the clock at speed from now on.
void SetSpeed(double speed);
// The tick a step key asks for while paused at tick at.
int64_t StepTarget(TimelineKey key, int64_t at);

// The title's status: "speed 2x", "paused at tick 120", both, or empty.
std::string StatusText(double speed, bool paused, int64_t tick);
// While seeking: "seeking tick 5000 of 90000".
std::string SeekText(double speed, int64_t reached, int64_t target);
// The timeline's state as the display gets it.
host::TimelineStatus Status();
// Tells the display the timeline's state when it has changed (a seek's
// progress: when progress is set).
void NotifyTimeline(bool progress = false);
// A passing word about a timeline action, for the status and the display.
void NoteTimeline(const std::string& note);
// The same, under the name the start calls it by.
inline void UpdateStatus() { NotifyTimeline(); }
// Tells the display the input log as it stands now.
void NoteLog();

// The transitions.
// Running in real time: pause at the end of the tick handled (with a note
// to give then).
void AskPause(const std::string& note = {});
// Running to paused at the tick handled (at: its time on the run's clock):
// its picture stands, the sound devices fall silent.
void EnterPause(Time at);
// Paused to running: the clock goes on from at, the devices with it.
void GoOn(Time at);
// To seeking target on the virtual clock, from the tick handled.
void BeginSeek(int64_t target);
// A step or a seek asked for while paused or seeking, to target: added up
// with the ones before it.
void SeekToward(int64_t target);
// A seek has reached tick n: back in real time, to pause there (or to go
// on, when a key asked for that meanwhile).
void ArriveAt(int64_t n);
// While paused: the input log's keys after the tick shown are dropped (a
// key pressed by mistake), so that going on does not play them again.
void DropLaterKeys();
// After a pause that a step ended: to the step's target (forward: on from
// here on the virtual clock; back: throws Rewind).
void StartStep();
// A seek pumps the display every this much of the host's time, and shows
// its progress from kSeekShownAfterNs on, every kSeekProgressNs.
inline constexpr int64_t kSeekPumpNs = 50'000'000, kSeekShownAfterNs = 500'000'000,
                         kSeekProgressNs = 250'000'000;

}  // namespace demolib::detail
