// SPDX-License-Identifier: MIT
// The run's own state and steps, shared by its files: the tick loop
// (ticks.cpp), the start (program.cpp) and the end (end.cpp).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "run/host.h"
#include "run/options.h"

namespace demolib::detail {

// What the program's run has reached at one moment, beside the machine
// and the program's own state: exactly what a checkpoint saves and
// restores.
struct RunMoment {
  int64_t tick = 0;     // the last tick handled
  size_t next_key = 0;  // index into options.keys
  // Whether the program's last service call was a key read.
  bool last_call_was_key_read = false;
  // When the last service call ended on the program's clock, if it was a
  // Delay or a tone change (-1 otherwise): time the platform spends inside
  // a call is not the program's.
  Time call_end = -1;
  // When the speaker last changed on the run's clock.
  Time last_tone_time = 0;
  // When the writer's last paced flight step ended (-1: none yet).
  Time flight_beat = -1;
  // The seed every Randomize used (none: the clock's, under the virtual
  // clock).
  std::optional<uint32_t> seed;
};

// Where the timeline stands (run/timeline.cpp has the transitions).
enum class TimelineState {
  Running,  // the clock runs, real or virtual
  Paused,   // halted at a tick, its picture standing
  Seeking,  // on the virtual clock to a tick, nothing shown or heard
  Ended,    // the program has ended (its end screen may stand)
};

// The timeline in real time (run/timeline.h).
struct Timeline {
  TimelineState state = TimelineState::Running;
  double speed = 1.0;  // the clock's, in real time
  // Asked for while running, done at the end of the tick: a pause, and a
  // seek to go on to from there (-1: none).
  bool pause_asked = false;
  int64_t seek_asked = -1;
  // Paused: the run's time and tick where the pause began.
  Time pause_time = 0;
  int64_t pause_tick = 0;
  // Paused: steps asked for, added up, to where the pause goes (-1: none);
  // a key asked to go on; a note to give with the pause.
  int64_t step_target = -1;
  bool resume_asked = false;
  std::string pause_note;
  // Seeking: from where, to where; a key pressed meanwhile goes on from the
  // target instead of pausing there; the host's time the seek began and
  // the display was last pumped and told the progress.
  int64_t seek_from = -1, seek_target = -1;
  bool go_on = false;
  int64_t seek_began_ns = 0, pumped_ns = 0, progress_ns = 0;
  // The last tick the display was shown, and the last one it was shown
  // while the program ran (a held end screen stands on it).
  int64_t presented = -1;
  int64_t end_tick = -1;
  std::string note;  // a passing word about the last timeline action
  // What the display was last told (run/timeline.cpp).
  struct Told {
    bool any = false;
    host::TimelineStatus status;
    std::string title;
  } told;
};

// The sound clocks: a run time t plays at played_base + (t - run_base) /
// speed and shows at shown_base + (t - run_base); the sound devices silent
// since this host time (-1: not).
struct SoundClocks {
  Time run_base = 0, played_base = 0, shown_base = 0;
  int64_t devices_paused_ns = -1;
};

// The input log: every key the program was given (capture keys aside),
// with its tick, as --keys items. After a seek back the log's later keys
// are still to come (in options.keys) until a new key replaces them.
struct InputLog {
  std::vector<ScheduledKey> keys;
  bool keys_from_log = false;
};

// Where the run's pictures and sound go.
struct Outputs {
  std::unique_ptr<host::Display> display;
  // Picture sinks that take every tick (a video recorder); none yet.
  std::vector<std::unique_ptr<host::PictureSink>> recorders;
  std::vector<std::unique_ptr<host::AudioSink>> audio;
  bool failed = false;  // a shot or the sound file could not be written
  // The scanout of the tick being handled.
  Picture picture;
};

struct Run {
  Options options;
  std::string name = "demo";
  RunMoment moment;
  Timeline timeline;
  SoundClocks clocks;
  InputLog log;
  Outputs out;
  bool real_time = false;
  // The virtual clock repeats a run that was in real time (its replay): the
  // writer's flight steps are paced as they were, and a key read that no
  // key will come to waits for the end instead of getting Enter.
  bool repeats_real_time = false;
  bool exiting = false;
  bool stopped = false;  // ended by --stop, before the keys of its tick
  // The cause of a run-time error, for the display.
  std::string error;
};

Run& R();

// Everything a run can change back as a program finds it at start: the
// run, the machine, video memory, the interrupt flag and, through
// reset_program, the program's own state. Several runs in one process
// (the tests make many) never see each other.
void ResetRunState(void (*reset_program)());

// The run's side of what the machine asks of it (machine/run_services.h),
// which ResetRunState installs; the run calls these directly.
Time Now();
bool ClockIsReal();
void AdvanceTo(Time target);
void CheckInterrupt();
void NoteCallAttended(bool key_read);
// Clears the attention flag unless something is still due.
void SettleAttention();
Time ProgramNow();
void NoteCallEnd(Time t);
void SpeakerEvent(Time time, uint16_t hz);
void PaceFlightStep();
Time NextKeyTime();
void PumpNow();

// Starts the program again for a seek back to target: the machine and the
// program as at the start, the run keeping its display, sinks, outputs and
// log (which becomes the keys to come), on the virtual clock to target.
void RestartForSeek(int64_t target, void (*reset_program)());

// Thrown by ExitProgram and caught by RunProgram, so that the stack unwinds
// and the run's last steps (shots, sound file, the display's end) happen.
struct ProgramExit {
  int code;
};

// The last tick handled.
int64_t CurrentTick();
// Everything that happens when tick n happens: the shots of that tick (what
// was drawn before it), the keys scheduled for it, the pictures, host input.
void HandleTick(int64_t n, bool present);
// The scanout of the machine as it stands, into R().picture.
const Picture& ScanOut();
// Writes a shot of the machine as it stands.
void TakeShot(ShotRequest& shot);
// The run's last steps after the program has ended; returns the exit code.
int EndRun(int code);

}  // namespace demolib::detail
