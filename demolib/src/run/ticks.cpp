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
#include "run/timeline.h"

namespace demolib::detail {
namespace {

// The writer's pause per flight step in real time: a letter aimed at row 1
// is in flight for 23 steps, over 50 ms, so at least three pictures show it
// on its way; the longest end screen (about 10,000 steps) types in under
// 30 seconds.
constexpr Time kRealTimeFlightStepPause = 22 * kUnitsPerMs / 10;

// Host input goes to the machine's keyboard and the interrupt flag, capture
// keys to the captures with the picture of the tick pumped. While
// the run is paused, the first key press (or Ctrl-Break) ends the pause
// and is not queued, nor is anything else of the same poll.
class RunInput final : public host::Input {
 public:
  explicit RunInput(int64_t tick) : tick_(tick) {}
  void Key(uint8_t character, uint8_t scan) override {
    Run& run = R();
    if (run.paused || resumed_) {
      run.paused = false;
      resumed_ = true;
      return;
    }
    NewKey();
    QueueKey(character, scan);
    const auto word = static_cast<uint16_t>(scan << 8 | character);
    run.log.push_back({tick_, word, false, KeyItem(tick_, word)});
    NoteLog();
  }
  void CtrlBreak() override {
    Run& run = R();
    if (run.paused || resumed_) {
      run.paused = false;
      resumed_ = true;
    }
    NewKey();
    PressCtrlBreak();
    run.log.push_back({tick_, 0, true, CtrlBreakItem(tick_)});
    NoteLog();
  }
  void Close() override { RequestInterrupt(); }
  void Pause() override {
    Run& run = R();
    if (run.real_time && !run.paused && !resumed_) run.pause_asked = true;
  }
  void Capture(CaptureKey key) override { CaptureKeyPressed(key, ScanOut(), tick_, false); }
  void Timeline(TimelineKey key) override {
    Run& run = R();
    if (!run.real_time) return;
    const double speed = SpeedAfter(key, run.speed);
    if (speed != run.speed) SetSpeed(speed);
    // A step from a pause while the program runs (not on its held end
    // screen), once per poll.
    const int64_t target = StepTarget(key, run.last_tick);
    if (Paused() && !run.exiting && target != run.last_tick) {
      run.step_target = target;
      run.paused = false;
      resumed_ = true;
    }
  }
  bool Paused() const override { return R().paused && !resumed_; }
  void Resume() override {
    Run& run = R();
    if (!Paused()) return;
    run.paused = false;
    resumed_ = true;
  }
  void SeekTo(int64_t tick) override {
    Run& run = R();
    if (!run.real_time || run.exiting || tick < 0) return;
    if (Paused()) {
      if (tick == run.last_tick) return;
      run.step_target = tick;
      run.paused = false;
      resumed_ = true;
    } else if (!run.paused && !resumed_) {
      run.pause_asked = true;
      run.seek_asked = tick;
    }
  }
  void SetSpeed(double speed) override {
    if (R().real_time && speed >= kMinSpeed && speed <= kMaxSpeed) detail::SetSpeed(speed);
  }

 private:
  // A key pressed after a seek back replaces the log's keys from here on.
  static void NewKey() {
    Run& run = R();
    if (!run.keys_from_log) return;
    run.options.keys.resize(run.next_key);
    run.keys_from_log = false;
  }

  int64_t tick_;
  bool resumed_ = false;
};

// A short rest on the real clock (which gives a browser its turn).
void Rest(int ms) { SleepUntil(RealNow() + ms * kUnitsPerMs); }

// The Pause key's halt: the picture stands (redrawn when the display needs
// it), the speaker falls silent, and nothing of the program runs until the
// next key press. The clock then skips the pause, so the program goes on
// from the next retrace as if nothing had happened.
void HoldPause() {
  Run& run = R();
  run.pause_asked = false;
  run.paused = true;
  run.step_target = -1;
  const Time at = RealNow();
  run.pause_time = at;
  run.pause_tick = run.last_tick;
  // A pause that a step ended leaves the devices silent until the run goes on.
  if (run.audio_paused_ns < 0) {
    run.audio_paused_ns = MonotonicNs();
    for (auto& audio : run.audio)
      if (audio->Plays()) audio->Pause(PlayedTime(at));
  }
  UpdateStatus();
  // A seek asked for while running: from here, at once.
  if (run.seek_asked >= 0) {
    if (run.seek_asked != run.last_tick) {
      run.step_target = run.seek_asked;
      run.paused = false;
    }
    run.seek_asked = -1;
  }
  while (run.paused && !InterruptRequested()) {
    Rest(10);
    run.display->Show(run.picture, run.last_tick);
    RunInput input(run.last_tick);
    run.display->Pump(input);
  }
  run.paused = false;
  // The clock goes on from where it stopped.
  SetRealNow(at);
  if (run.step_target >= 0 && !InterruptRequested()) {
    StartStep();
    return;
  }
  run.step_target = -1;
  const int64_t paused_ns = MonotonicNs() - run.audio_paused_ns;
  run.audio_paused_ns = -1;
  for (auto& audio : run.audio)
    if (audio->Plays()) audio->Resume(PlayedTime(at), M().tone_hz, paused_ns);
  UpdateStatus();
}


// A wake-up this late means the process did not run at all (stopped,
// frozen, or not scheduled): that time is left out of the clock.
constexpr Time kLostTime = 250 * kUnitsPerMs;

// Time the run did not run (SIGSTOP to SIGCONT, a frozen process) is left
// out of the clock, as a pause is: no burst of ticks follows, and the
// recordings have no frames missing. due: when the run should have gone on;
// slept: it was waiting for that, so a late wake-up alone tells.
void SkipLostTime(Time due, bool slept) {
  const bool continued = TakeContinued();
  // The clock goes on from there, later than every change stamped so far.
  const Time at = std::max(due, R().last_tone_time);
  const Time late = RealNow() - at;
  if (!(continued && late > kUnitsPerTick) && !(slept && late > kLostTime)) return;
  Run& run = R();
  const int64_t late_ns =
      late / kUnitsPerMs * 1'000'000 + late % kUnitsPerMs * 1'000'000 / kUnitsPerMs;
  for (auto& audio : run.audio) audio->Pause(SinkTime(*audio, at));
  ShiftRealClock(late_ns);
  for (auto& audio : run.audio) audio->Resume(SinkTime(*audio, at), M().tone_hz, late_ns);
}

// Sleeps to t on the real clock, leaving out time the run did not run.
void SleepTo(Time t) {
  SleepUntil(t);
  SkipLostTime(t, true);
}

// What the clock has reached is final for the sound files.
void ReachSinks() {
  if (Seeking()) return;
  const Time now = ProgramNow();
  for (auto& audio : R().audio) audio->Reach(SinkTime(*audio, now));
}

// The next tick at which something is due under the virtual clock, so that
// a long jump does not walk every tick.
int64_t NextEventTick() {
  const Run& run = R();
  if (!run.recorders.empty() && !Seeking()) return run.last_tick + 1;
  int64_t next = run.seek_target > run.last_tick ? run.seek_target : INT64_MAX;
  if (run.next_key < run.options.keys.size()) next = run.options.keys[run.next_key].tick;
  for (const ShotRequest& shot : run.options.shots)
    if (!shot.at_end && !shot.taken && shot.tick > run.last_tick) next = std::min(next, shot.tick);
  if (run.options.stop && *run.options.stop > run.last_tick)
    next = std::min(next, *run.options.stop);
  return next;
}

}  // namespace

const Picture& ScanOut() {
  const Machine& m = M();
  Scanout(m.vga, m.text, FrameBuffer, R().picture);
  return R().picture;
}

void TakeShot(ShotRequest& shot) {
  std::string error;
  if (!WriteShot(ScanOut(), shot.file, error)) {
    Complain(error);
    R().output_failed = true;
  }
  shot.taken = true;
}

void HandleTick(int64_t n, bool present) {
  Run& run = R();
  for (ShotRequest& shot : run.options.shots)
    if (!shot.at_end && !shot.taken && shot.tick == n) TakeShot(shot);
  if (run.options.stop == n) {
    // The display is left with the picture the shots of this tick show.
    run.last_tick = n;
    run.stopped = true;
    if (run.display) run.display->Show(ScanOut(), n);
    ExitProgram(0);
  }
  while (run.next_key < run.options.keys.size() && run.options.keys[run.next_key].tick <= n) {
    const ScheduledKey& key = run.options.keys[run.next_key++];
    if (key.capture != CaptureKey::NoCapture) {
      CaptureKeyPressed(key.capture, ScanOut(), n, true);
      continue;
    }
    if (key.ctrl_break)
      PressCtrlBreak();
    else
      QueueKey(static_cast<uint8_t>(key.word & 0xFF), static_cast<uint8_t>(key.word >> 8));
    run.log.push_back(key);
    NoteLog();
  }
  // A seek shows nothing until it arrives.
  const bool arrived = run.seek_target == n;
  if (arrived) ArriveAt(n);
  // One scanout serves every picture sink of the tick.
  const bool show = (present || arrived) && run.display;
  const bool record = !run.recorders.empty() && !Seeking();
  if (show || record) {
    const Picture& picture = ScanOut();
    if (show) run.display->Show(picture, n);
    if (record)
      for (auto& recorder : run.recorders) recorder->Show(picture, ShownTick(n));
  }
  if (run.display && !arrived) {
    RunInput input(n);
    if (run.real_time)
      run.display->Pump(input);
    else
      run.display->Progress(n, input);
  }
  AnnounceFinishedCaptures();
  run.last_tick = n;
  KeepReplayTick(n);
  NoteTickForCheckpoint(n);
  if (run.pause_asked) HoldPause();
}

void AdvanceTo(Time target) {
  Run& run = R();
  // The clock may change from one kind to the other on the way (a seek).
  for (;;) {
    if (!run.real_time) {
      // The virtual clock jumps straight to the next tick at which something
      // is due: nobody watches the ticks in between.
      const int64_t limit = TickAtOrBefore(target);
      const int64_t n = std::max(run.last_tick + 1, std::min(NextEventTick(), limit));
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
    const int64_t n = run.last_tick + 1;
    const Time tick_time = n * kUnitsPerTick;
    if (tick_time > target) {
      if (target > RealNow()) SleepTo(target);
      break;
    }
    if (tick_time > RealNow())
      SleepTo(tick_time);
    else
      SkipLostTime(tick_time, false);
    // When the program is behind, only the latest tick due is presented.
    const bool latest = RealNow() < tick_time + kUnitsPerTick;
    HandleTick(n, latest);
  }
  ReachSinks();
  CheckInterrupt();
}

void CheckInterrupt() {
  Run& run = R();
  if (!InterruptRequested() || run.exiting) return;
  // A SIGHUP is most often the terminal hanging up, which the display
  // notices when it next reads (the signal may come a moment before).
  for (int tries = 0; tries < 5 && HangupPending() && run.display && run.real_time; ++tries) {
    if (tries > 0) Rest(20);
    RunInput input(run.last_tick);
    run.display->Pump(input);
  }
  const int code = RequestedExit();
  if (code == kExitDisplayLost) TellDisplayLost();
  ExitProgram(static_cast<uint8_t>(code));
}

void PumpNow() {
  // Real time: handle the ticks that have passed, without sleeping.
  if (R().real_time) AdvanceTo(RealNow());
}

Time NextKeyTime() {
  const Run& run = R();
  if (run.real_time) return (run.last_tick + 1) * kUnitsPerTick;
  if (run.next_key < run.options.keys.size())
    return run.options.keys[run.next_key].tick * kUnitsPerTick;
  // Repeating a run in real time, a key read with no key to come waits for
  // where that run was.
  if (run.seek_target >= 0) return run.seek_target * kUnitsPerTick;
  if (run.repeats_real_time && run.options.stop) return *run.options.stop * kUnitsPerTick;
  return -1;
}

void NoteCallAttended(bool key_read) {
  R().last_call_was_key_read = key_read;
  R().call_end = -1;
  SettleAttention();
}

void SettleAttention() {
  // Cleared first, so that a request arriving meanwhile raises it again.
  g_call_attention.store(false);
  const Run& run = R();
  const Keyboard& k = M().keyboard;
  if (InterruptRequested() || run.last_call_was_key_read || run.call_end >= 0 ||
      (k.break_noted && k.break_check))
    RaiseAttention();
}

// In real time the clock runs on while the platform works inside a call
// (the sound sinks, a frame presented during a delay), and a 1 ms click
// must stay 1 ms.
Time ProgramNow() {
  const Time now = Now();
  const Time end = R().call_end;
  return end >= 0 && end < now ? end : now;
}

void NoteCallEnd(Time t) {
  R().call_end = t;
  RaiseAttention();
}

void SpeakerEvent(Time time, uint16_t hz) {
  R().last_tone_time = time;
  if (Seeking()) return;
  for (auto& audio : R().audio) audio->Tone(SinkTime(*audio, time), hz);
}

// The steps keep a steady beat, so the drawing of a step does not lengthen
// its pause; a step that comes late starts a new beat.
void PaceFlightStep() {
  Run& run = R();
  if (!run.real_time && !run.repeats_real_time) return;
  constexpr Time pause = kRealTimeFlightStepPause;
  const Time now = Now();
  Time end = run.flight_beat + pause;
  if (run.flight_beat < 0 || end < now || end > now + pause) end = now + pause;
  AdvanceTo(end);
  run.flight_beat = end;
}

}  // namespace demolib::detail
