// SPDX-License-Identifier: MIT
// The timeline: speed, steps and seeks, and the transitions between
// running, paused and seeking (see timeline.h).
#include "run/timeline.h"

#include <algorithm>
#include <cstdio>

#include "run/capture.h"
#include "run/clock.h"
#include "run/replay.h"
#include "run/state.h"

namespace demolib::detail {
namespace {

constexpr double kSpeeds[] = {0.125, 0.25, 0.5, 1, 2, 4, 8};
constexpr int64_t kTicksPerSecond = 70;

// The sound clocks start again from run time now, as they stand there.
void Rebase(Time now) {
  SoundClocks& clocks = R().clocks;
  clocks.played_base = PlayedTime(now);
  clocks.shown_base = ShownTime(now);
  clocks.run_base = now;
}

bool SameStatus(const host::TimelineStatus& a, const host::TimelineStatus& b) {
  // Running, the tick goes on at every tick: not a change worth telling.
  return a.state == b.state &&
         (a.state == host::TimelineStatus::State::Running || a.tick == b.tick) &&
         a.speed == b.speed && a.seek_from == b.seek_from && a.seek_target == b.seek_target &&
         a.seek_reached == b.seek_reached && a.recording == b.recording && a.note == b.note;
}

void SetState(TimelineState state) {
  Timeline& timeline = R().timeline;
  if (timeline.state == state) return;
  timeline.state = state;
  timeline.note.clear();
}

}  // namespace

Time PlayedTime(Time t) {
  const Run& run = R();
  const Time since = t - run.clocks.run_base;
  const double speed = run.timeline.speed;
  return run.clocks.played_base +
         (speed == 1.0 ? since : static_cast<Time>(static_cast<double>(since) / speed));
}

Time ShownTime(Time t) {
  const SoundClocks& clocks = R().clocks;
  return clocks.shown_base + (t - clocks.run_base);
}

int64_t ShownTick(int64_t n) {
  const SoundClocks& clocks = R().clocks;
  // The bases differ by whole ticks: a seek lands on one.
  return n + (clocks.shown_base - clocks.run_base) / kUnitsPerTick;
}

bool Seeking() { return R().timeline.state == TimelineState::Seeking; }

bool Held() { return R().timeline.state != TimelineState::Running; }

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
  if (speed == run.timeline.speed) return;
  Rebase(run.timeline.state == TimelineState::Paused ? run.timeline.pause_time : Now());
  run.timeline.speed = speed;
  // A seek runs on the virtual clock: the real one takes the speed when
  // the seek arrives.
  if (run.real_time) SetClockSpeed(speed);
  NotifyTimeline();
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

namespace {

std::string SpeedText(double speed) {
  if (speed == 1.0) return {};
  char number[32];
  std::snprintf(number, sizeof number, "speed %gx", speed);
  return number;
}

}  // namespace

std::string StatusText(double speed, bool paused, int64_t tick) {
  std::string text = SpeedText(speed);
  if (paused)
    text += (text.empty() ? "" : ", ") + std::string("paused at tick ") + std::to_string(tick);
  return text;
}

std::string SeekText(double speed, int64_t reached, int64_t target) {
  std::string text = SpeedText(speed);
  return text + (text.empty() ? "" : ", ") + "seeking tick " + std::to_string(reached) + " of " +
         std::to_string(target);
}

host::TimelineStatus Status() {
  const Run& run = R();
  const Timeline& timeline = run.timeline;
  host::TimelineStatus status;
  using State = host::TimelineStatus::State;
  status.state = timeline.state == TimelineState::Paused    ? State::Paused
                 : timeline.state == TimelineState::Seeking ? State::Seeking
                                                            : State::Running;
  // The tick whose picture the display has: a held end screen stands on
  // the program's last.
  status.tick = run.exiting && timeline.end_tick >= 0 ? timeline.end_tick
                : timeline.presented >= 0             ? timeline.presented
                                                      : run.moment.tick;
  status.speed = timeline.speed;
  if (timeline.state == TimelineState::Seeking) {
    status.seek_from = timeline.seek_from;
    status.seek_target = timeline.seek_target;
    status.seek_reached = run.moment.tick;
  }
  status.recording = Recording();
  status.note = timeline.note;
  return status;
}

void NotifyTimeline(bool progress) {
  const Run& run = R();
  if (!run.out.display) return;
  const Timeline& timeline = run.timeline;
  // A seek shows where it is only when asked (a few times a second, once
  // it has taken long enough to be noticed).
  const bool seeking = timeline.state == TimelineState::Seeking;
  if (seeking && !progress) return;
  const host::TimelineStatus status = Status();
  Timeline::Told& told = R().timeline.told;
  if (!told.any || !SameStatus(status, told.status)) run.out.display->ShowTimeline(status);
  const std::string title =
      seeking ? SeekText(status.speed, status.seek_reached, status.seek_target)
              : StatusText(status.speed, status.state == host::TimelineStatus::State::Paused,
                           status.tick);
  if (!told.any || title != told.title) run.out.display->ShowStatus(title);
  told = Timeline::Told{true, status, title};
}

void NoteTimeline(const std::string& note) {
  Run& run = R();
  run.timeline.note = note;
  if (run.out.display && !note.empty()) run.out.display->Announce(note);
  NotifyTimeline();
}

void NoteLog() {
  const Run& run = R();
  if (ReplayArmed())
    KeepReplay(
        Replay{run.name, run.moment.seed, run.log.keys, 0, run.real_time || run.repeats_real_time});
  if (run.out.display) run.out.display->ShowLog(run.moment.seed, run.log.keys);
}

void AskPause(const std::string& note) {
  Run& run = R();
  if (!run.real_time || run.timeline.state != TimelineState::Running) return;
  run.timeline.pause_asked = true;
  run.timeline.pause_note = note;
}

void EnterPause(Time at) {
  Run& run = R();
  Timeline& timeline = run.timeline;
  timeline.pause_asked = false;
  timeline.step_target = -1;
  timeline.resume_asked = false;
  timeline.pause_time = at;
  timeline.pause_tick = run.moment.tick;
  SetState(TimelineState::Paused);
  // The pause stands on its tick: the picture of it, whatever the run
  // presented last while catching up.
  run.out.display->Show(ScanOut(), run.moment.tick);
  timeline.presented = run.moment.tick;
  // A pause that a step ended leaves the devices silent until the run
  // goes on. (Since the time the devices were at: a run behind the clock
  // plays late.)
  SoundClocks& clocks = run.clocks;
  if (clocks.devices_paused_ns < 0) {
    const double late =
        static_cast<double>(RealNow() - at) * 1e9 / static_cast<double>(kUnitsPerSecond);
    clocks.devices_paused_ns = MonotonicNs() - static_cast<int64_t>(late / timeline.speed);
    for (auto& audio : run.out.audio)
      if (audio->Plays()) audio->Pause(PlayedTime(at));
  }
  if (!timeline.pause_note.empty()) {
    NoteTimeline(timeline.pause_note);
    timeline.pause_note.clear();
  }
  NotifyTimeline();
}

void GoOn(Time at) {
  Run& run = R();
  SetState(TimelineState::Running);
  run.timeline.step_target = -1;
  // The clock goes on from where it stopped.
  SetRealNow(at);
  SoundClocks& clocks = run.clocks;
  if (clocks.devices_paused_ns >= 0) {
    const int64_t paused_ns = MonotonicNs() - clocks.devices_paused_ns;
    clocks.devices_paused_ns = -1;
    for (auto& audio : run.out.audio)
      if (audio->Plays()) audio->Resume(PlayedTime(at), M().tone_hz, paused_ns);
  }
  NotifyTimeline();
}

void BeginSeek(int64_t target) {
  Run& run = R();
  Timeline& timeline = run.timeline;
  SetState(TimelineState::Seeking);
  timeline.seek_from = run.moment.tick;
  timeline.seek_target = target;
  timeline.go_on = false;
  timeline.seek_began_ns = timeline.pumped_ns = timeline.progress_ns = MonotonicNs();
  run.real_time = false;
}

void SeekToward(int64_t target) {
  Timeline& timeline = R().timeline;
  if (timeline.state == TimelineState::Seeking)
    timeline.seek_target = std::max<int64_t>(target, 0);
  else if (timeline.state == TimelineState::Paused)
    // (steps that add up to none leave the pause where it is)
    timeline.step_target = target == R().moment.tick ? -1 : std::max<int64_t>(target, 0);
}

void ArriveAt(int64_t n) {
  Run& run = R();
  Timeline& timeline = run.timeline;
  SoundClocks& clocks = run.clocks;
  // Back in real time where the seek has arrived, paused there; a
  // recording shows this tick next, and the sound devices, silent since
  // the pause, go on from where they stopped.
  const Time now = M().now;
  clocks.shown_base = (ShownTick(timeline.pause_tick) + 1) * kUnitsPerTick;
  clocks.played_base = PlayedTime(timeline.pause_time);
  clocks.run_base = n * kUnitsPerTick;
  timeline.seek_target = -1;
  SetState(TimelineState::Running);
  run.real_time = true;
  SetRealNow(now);
  SetClockSpeed(timeline.speed);
  for (auto& audio : run.out.audio)
    if (!audio->Plays()) audio->Tone(ShownTime(now), M().tone_hz);
  // A key pressed during the seek goes on from here.
  if (timeline.go_on) {
    timeline.go_on = false;
    GoOn(now);
  } else {
    timeline.pause_asked = true;
  }
}

void DropLaterKeys() {
  Run& run = R();
  if (run.timeline.state != TimelineState::Paused) return;
  // The keys still to come are the log's after a seek back, or a replay's.
  // (Scripted capture keys stay: they are not the program's.)
  std::vector<ScheduledKey>& keys = run.options.keys;
  size_t kept = std::min(run.moment.next_key, keys.size()), dropped = 0;
  for (size_t i = kept; i < keys.size(); ++i) {
    if (keys[i].capture == CaptureKey::NoCapture)
      ++dropped;
    else
      keys[kept++] = keys[i];
  }
  keys.resize(kept);
  run.log.keys_from_log = false;
  const std::string tick = std::to_string(run.moment.tick);
  NoteTimeline(dropped == 0   ? "no keys after tick " + tick
               : dropped == 1 ? "dropped 1 key after tick " + tick
                              : "dropped " + std::to_string(dropped) + " keys after tick " + tick);
}

void StartStep() {
  Run& run = R();
  const int64_t target = run.timeline.step_target;
  const bool go_on = run.timeline.resume_asked;
  run.timeline.step_target = -1;
  BeginSeek(target);
  // A key pressed with the steps goes on from where they lead.
  run.timeline.go_on = go_on;
  if (target <= run.moment.tick) throw Rewind{target};
  // Forward: the program goes on from here on the virtual clock.
  M().now = std::max(M().now, run.timeline.pause_time);
}

}  // namespace demolib::detail
