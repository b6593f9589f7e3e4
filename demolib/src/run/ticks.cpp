// SPDX-License-Identifier: MIT
// The retrace clock: ticks handled one by one, virtual (headless, as fast
// as the CPU allows, exact) or real (sleeping to absolute deadlines).
#include <algorithm>

#include "demolib/runtime.h"
#include "run/capture.h"
#include "run/checkpoint.h"
#include "run/clock.h"
#include "run/interrupt.h"
#include "run/messages.h"
#include "run/replay.h"
#include "run/shots.h"
#include "run/state.h"
#include "run/study.h"
#include "run/timeline.h"

namespace demolib::detail {
namespace {

// The writer's pause per flight step in real time: a letter aimed at row 1
// is in flight for 23 steps, over 50 ms, so at least three pictures show it
// on its way; the longest end screen (about 10,000 steps) types in under
// 30 seconds.
constexpr Time kRealTimeFlightStepPause = 22 * kUnitsPerMs / 10;

// Host input goes to the machine's keyboard and the interrupt flag, capture
// keys to the captures with the picture of the tick pumped. While the run
// is held (paused, or seeking), the program gets no keys: the step keys
// add up to where the timeline goes, and the first other key press goes on
// from there and is not queued, nor is anything else of the same poll.
class RunInput final : public host::Input {
 public:
  explicit RunInput(int64_t tick) : tick_(tick) {}
  void Key(uint8_t character, uint8_t scan) override {
    Run& run = R();
    if (Held() || resumed_) {
      GoOnAsked();
      return;
    }
    NewKey();
    QueueKey(character, scan);
    const auto word = static_cast<uint16_t>(scan << 8 | character);
    run.log.keys.push_back({tick_, word, false, KeyItem(tick_, word)});
    NoteLog();
  }
  void CtrlBreak() override {
    Run& run = R();
    // A seek's program is not where the picture is: the run ends, as at a
    // close.
    if (Seeking()) {
      RequestInterrupt();
      return;
    }
    if (Held() || resumed_) GoOnAsked();
    NewKey();
    PressCtrlBreak();
    run.log.keys.push_back({tick_, 0, true, CtrlBreakItem(tick_)});
    NoteLog();
  }
  void Close() override { RequestInterrupt(); }
  void Pause() override {
    if (Seeking())
      R().timeline.go_on = false;  // pauses where the seek arrives, after all
    else if (Paused())
      GoOnAsked();  // the pause key again goes on, as any key does
    else if (!resumed_)
      AskPause();
  }
  void Capture(CaptureKey key) override {
    Run& run = R();
    // A video begun while paused starts with the picture that stands.
    const bool paused = Paused() && !Seeking();
    const size_t before = run.out.recorders.size();
    const Picture& picture = ScanOut();
    CaptureKeyPressed(key, picture, tick_, paused);
    if (paused)
      for (size_t i = before; i < run.out.recorders.size(); ++i)
        run.out.recorders[i]->Show(picture, ShownTick(tick_));
    NotifyTimeline();
  }
  void Timeline(TimelineKey key) override {
    Run& run = R();
    if (!run.real_time && !Seeking()) return;
    const double speed = SpeedAfter(key, run.timeline.speed);
    if (speed != run.timeline.speed) detail::SetSpeed(speed);
    // A step from a pause or during a seek while the program runs (not on
    // its held end screen), from where the steps before it lead.
    if (!Paused() || run.exiting) return;
    const detail::Timeline& timeline = run.timeline;
    const int64_t from = Seeking()                   ? timeline.seek_target
                         : timeline.step_target >= 0 ? timeline.step_target
                                                     : run.moment.tick;
    const int64_t target = StepTarget(key, from);
    if (target != from) SeekToward(target);
  }
  bool Paused() const override { return Held() && !resumed_; }
  void Resume() override {
    if (Paused()) GoOnAsked();
  }
  void SeekTo(int64_t tick) override {
    Run& run = R();
    if (run.exiting || tick < 0) return;
    if (Paused()) {
      SeekToward(tick);
    } else if (run.real_time && !resumed_ && !Held()) {
      AskPause();
      run.timeline.seek_asked = tick;
    }
  }
  void SetSpeed(double speed) override {
    if ((R().real_time || Seeking()) && speed >= kMinSpeed && speed <= kMaxSpeed)
      detail::SetSpeed(speed);
  }
  void DropLaterKeys() override {
    if (R().timeline.state == TimelineState::Paused && !resumed_) detail::DropLaterKeys();
  }

 private:
  // A key pressed after a seek back replaces the log's keys from here on.
  static void NewKey() {
    Run& run = R();
    if (!run.log.keys_from_log) return;
    run.options.keys.resize(run.moment.next_key);
    run.log.keys_from_log = false;
  }

  void GoOnAsked() {
    resumed_ = true;
    detail::Timeline& timeline = R().timeline;
    if (timeline.state == TimelineState::Seeking)
      timeline.go_on = true;
    else if (timeline.state == TimelineState::Paused)
      timeline.resume_asked = true;
  }

  int64_t tick_;
  bool resumed_ = false;
};

// Host nanoseconds of clock units at the run's speed.
int64_t HostNs(Time units) {
  const double ns = static_cast<double>(units) * 1e9 / static_cast<double>(kUnitsPerSecond);
  return static_cast<int64_t>(ns / R().timeline.speed);
}

// A short rest on the real clock (which gives a browser its turn).
void Rest(int ms) { SleepUntil(RealNow() + ms * kUnitsPerMs); }

// The Pause key's halt: the picture stands (redrawn when the display needs
// it), the speaker falls silent, and nothing of the program runs until the
// next key press or a step. The clock then skips the pause, so the program
// goes on from the next retrace as if nothing had happened.
void HoldPause() {
  Run& run = R();
  detail::Timeline& timeline = run.timeline;
  const Time at = M().now;
  EnterPause(at);
  // A seek asked for while running: from here, at once.
  if (timeline.seek_asked >= 0) {
    SeekToward(timeline.seek_asked);
    timeline.seek_asked = -1;
  }
  while (timeline.step_target < 0 && !timeline.resume_asked && !InterruptRequested()) {
    Rest(10);
    if (g_study_active) StudyPaused();
    run.out.display->Show(run.out.picture, run.moment.tick);
    RunInput input(run.moment.tick);
    run.out.display->Pump(input);
  }
  SetRealNow(at);
  if (timeline.step_target >= 0 && !InterruptRequested()) {
    StartStep();
    return;
  }
  GoOn(at);
}

// Between the ticks of a seek the display is pumped every kSeekPumpNs of
// the host's time (a close, a signal, more steps), and a seek that has
// taken long enough to be noticed shows its progress.
void SeekPump(int64_t n) {
  Run& run = R();
  detail::Timeline& timeline = run.timeline;
  const int64_t now = MonotonicNs();
  if (now - timeline.pumped_ns < kSeekPumpNs) return;
  timeline.pumped_ns = now;
  RunInput input(n);
  run.out.display->Pump(input);
  if (Seeking() && now - timeline.seek_began_ns >= kSeekShownAfterNs &&
      now - timeline.progress_ns >= kSeekProgressNs) {
    timeline.progress_ns = now;
    NotifyTimeline(true);
  }
}

// How far the run may fall behind the real clock and still catch up: the
// ticks in between are handled without being presented. Past it the rest
// is left out of the clock, as a stop is, and the run goes on late.
constexpr Time kCatchUp = 2 * kUnitsPerTick;

// The real clock goes on from at, leaving out the time since: the sound
// devices fall silent over it and take up the host's time lost.
void LeaveOut(Time at) {
  Run& run = R();
  const int64_t lost_ns = HostNs(RealNow() - at);
  for (auto& audio : run.out.audio) audio->Pause(SinkTime(*audio, at));
  SetRealNow(at);
  for (auto& audio : run.out.audio) audio->Resume(SinkTime(*audio, at), M().tone_hz, lost_ns);
}

// The program's clock is the virtual one, paced by the real clock, so that
// the program sees the ticks it sees headless whatever the load. Time the
// run did not run (SIGSTOP to SIGCONT, a frozen process) or fell behind by
// more than it can catch up is left out of the clock: no burst of ticks
// follows, and the recordings have no frames missing. due: when the run
// should have gone on.
void KeepPace(Time due) {
  const bool continued = TakeContinued();
  // The clock goes on from there, later than every change stamped so far.
  const Time at = std::max({due, M().now, R().moment.last_tone_time});
  const Time late = RealNow() - at;
  if (late > (continued ? kUnitsPerTick : kCatchUp)) LeaveOut(at);
}

// Sleeps to t on the real clock, leaving out time the run did not run.
void SleepTo(Time t) {
  if (t > RealNow()) SleepUntil(t);
  KeepPace(t);
}

// What the clock has reached is final for the sound files.
void ReachSinks() {
  if (Seeking()) return;
  const Time now = ProgramNow();
  for (auto& audio : R().out.audio) audio->Reach(SinkTime(*audio, now));
}

// The next tick at which something is due under the virtual clock, so that
// a long jump does not walk every tick.
int64_t NextEventTick() {
  const Run& run = R();
  if (!run.out.recorders.empty() && !Seeking()) return run.moment.tick + 1;
  int64_t next = Seeking() && run.timeline.seek_target > run.moment.tick ? run.timeline.seek_target
                                                                         : INT64_MAX;
  if (run.moment.next_key < run.options.keys.size())
    next = std::min(next, run.options.keys[run.moment.next_key].tick);
  for (const ShotRequest& shot : run.options.shots)
    if (!shot.at_end && !shot.taken && shot.tick > run.moment.tick)
      next = std::min(next, shot.tick);
  if (run.options.stop && *run.options.stop > run.moment.tick)
    next = std::min(next, *run.options.stop);
  if (g_study_active) next = std::min(next, StudyNextTick(run.moment.tick));
  return next;
}

}  // namespace

const Picture& ScanOut() {
  const Machine& m = M();
  if (!R().out.hold_picture) Scanout(m.vga, m.text, FrameBuffer, R().out.picture);
  return R().out.picture;
}

void EndOnLastTickPicture() {
  // What the program drew after the last tick was never shown, and a
  // replay, which ends when that tick happens, never draws it.
  Run& run = R();
  run.out.hold_picture =
      run.real_time && run.moment.tick > 0 && InterruptRequested() && !run.stopped;
}

void TakeShot(ShotRequest& shot) {
  std::string error;
  if (!WriteShot(ScanOut(), shot.file, error)) {
    Complain(error);
    R().out.failed = true;
  }
  shot.taken = true;
}

void HandleTick(int64_t n, bool present) {
  Run& run = R();
  if (g_study_active) StudyTick(n, present);
  for (ShotRequest& shot : run.options.shots)
    if (!shot.at_end && !shot.taken && shot.tick == n) TakeShot(shot);
  if (run.options.stop == n && !run.options.replay.empty() && (run.real_time || Seeking())) {
    // A replay in real time ends paused at its last tick, where every
    // timeline key works; going on from there, the run is live.
    run.options.stop.reset();
    if (Seeking())
      run.timeline.seek_target = n;
    else
      AskPause("the replay ends at tick " + std::to_string(n));
  }
  if (run.options.stop == n) {
    // The display is left with the picture the shots of this tick show.
    run.moment.tick = n;
    run.stopped = true;
    if (run.out.display) run.out.display->Show(ScanOut(), n);
    ExitProgram(0);
  }
  while (run.moment.next_key < run.options.keys.size() &&
         run.options.keys[run.moment.next_key].tick <= n) {
    const ScheduledKey& key = run.options.keys[run.moment.next_key++];
    if (key.capture != CaptureKey::NoCapture) {
      CaptureKeyPressed(key.capture, ScanOut(), n, true);
      NotifyTimeline();
      continue;
    }
    if (key.ctrl_break)
      PressCtrlBreak();
    else
      QueueKey(static_cast<uint8_t>(key.word & 0xFF), static_cast<uint8_t>(key.word >> 8));
    run.log.keys.push_back(key);
    NoteLog();
  }
  // A seek shows nothing until it arrives; on the way the display is
  // pumped now and then, and more steps may move the target (back before
  // the tick reached: the program starts again).
  if (Seeking() && run.timeline.seek_target != n && run.out.display) {
    SeekPump(n);
    if (Seeking() && run.timeline.seek_target < n) throw Rewind{run.timeline.seek_target};
  }
  const bool arrived = Seeking() && run.timeline.seek_target == n;
  if (arrived) ArriveAt(n);
  // One scanout serves every picture sink of the tick.
  const bool show = (present || arrived) && run.out.display;
  const bool record = !run.out.recorders.empty() && !Seeking();
  // In real time every tick's picture is kept, for a run that ends after it.
  if (show || record || run.real_time) {
    const Picture& picture = ScanOut();
    if (show) {
      run.out.display->Show(picture, n);
      run.timeline.presented = n;
    }
    if (record)
      for (auto& recorder : run.out.recorders) recorder->Show(picture, ShownTick(n));
  }
  if (run.out.display && !arrived) {
    RunInput input(n);
    if (run.real_time)
      run.out.display->Pump(input);
    else
      run.out.display->Progress(n, input);
  }
  AnnounceFinishedCaptures();
  run.moment.tick = n;
  KeepReplayTick(n);
  NoteTickForCheckpoint(n);
  if (run.timeline.pause_asked) HoldPause();
}

void AdvanceTo(Time target) {
  Run& run = R();
  // The clock may change from one kind to the other on the way (a seek).
  for (;;) {
    if (!run.real_time) {
      // The virtual clock jumps straight to the next tick at which something
      // is due: nobody watches the ticks in between.
      const int64_t limit = TickAtOrBefore(target);
      const int64_t n = std::max(run.moment.tick + 1, std::min(NextEventTick(), limit));
      if (n > limit) {
        if (target > M().now) M().now = target;
        ReachSinks();
        return;
      }
      M().now = n * kUnitsPerTick;
      HandleTick(n, false);
      continue;
    }
    CheckInterrupt();
    const int64_t n = run.moment.tick + 1;
    const Time tick_time = n * kUnitsPerTick;
    if (tick_time > target) {
      SleepTo(target);
      M().now = std::max(M().now, target);
      break;
    }
    SleepTo(tick_time);
    M().now = tick_time;
    // A run catching up presents only the latest tick due, and at least
    // every other one.
    const bool latest = RealNow() < tick_time + kUnitsPerTick;
    HandleTick(n, latest || n - run.timeline.presented >= 2);
  }
  ReachSinks();
  CheckInterrupt();
}

void CheckInterrupt() {
  Run& run = R();
  if (!InterruptRequested() || run.exiting) return;
  // A SIGHUP is most often the terminal hanging up, which the display
  // notices when it next reads (the signal may come a moment before).
  for (int tries = 0; tries < 5 && HangupPending() && run.out.display && run.real_time; ++tries) {
    if (tries > 0) Rest(20);
    RunInput input(run.moment.tick);
    run.out.display->Pump(input);
  }
  const int code = RequestedExit();
  if (code == kExitDisplayLost) TellDisplayLost();
  ExitProgram(static_cast<uint8_t>(code));
}

// The program's clock moves only where it moves headless (a retrace, a
// delay, a key read's wait), so that a key press reaches the program at the
// same point of its run as in the run's replay.
void PumpNow() {}

Time NextKeyTime() {
  const Run& run = R();
  if (run.real_time) return (run.moment.tick + 1) * kUnitsPerTick;
  if (run.moment.next_key < run.options.keys.size())
    return run.options.keys[run.moment.next_key].tick * kUnitsPerTick;
  // Repeating a run in real time, a key read with no key to come waits for
  // where that run was.
  if (Seeking()) return run.timeline.seek_target * kUnitsPerTick;
  if (run.repeats_real_time && run.options.stop) return *run.options.stop * kUnitsPerTick;
  return -1;
}

void NoteCallAttended(bool key_read) {
  R().moment.last_call_was_key_read = key_read;
  R().moment.call_end = -1;
  SettleAttention();
}

void SettleAttention() {
  // Cleared first, so that a request arriving meanwhile raises it again.
  g_call_attention.store(false);
  const Run& run = R();
  const Keyboard& k = M().keyboard;
  if (InterruptRequested() || run.moment.last_call_was_key_read || run.moment.call_end >= 0 ||
      (k.break_noted && k.break_check))
    RaiseAttention();
}

// In real time the clock runs on while the platform works inside a call
// (the sound sinks, a frame presented during a delay), and a 1 ms click
// must stay 1 ms.
Time ProgramNow() {
  const Time now = Now();
  const Time end = R().moment.call_end;
  return end >= 0 && end < now ? end : now;
}

void NoteCallEnd(Time t) {
  R().moment.call_end = t;
  RaiseAttention();
}

void SpeakerEvent(Time time, uint16_t hz) {
  R().moment.last_tone_time = time;
  if (Seeking()) return;
  for (auto& audio : R().out.audio) audio->Tone(SinkTime(*audio, time), hz);
}

// The steps keep a steady beat, so the drawing of a step does not lengthen
// its pause; a step that comes late starts a new beat.
void PaceFlightStep() {
  Run& run = R();
  if (!run.real_time && !run.repeats_real_time) return;
  constexpr Time pause = kRealTimeFlightStepPause;
  const Time now = Now();
  Time end = run.moment.flight_beat + pause;
  if (run.moment.flight_beat < 0 || end < now || end > now + pause) end = now + pause;
  AdvanceTo(end);
  run.moment.flight_beat = end;
}

}  // namespace demolib::detail
