// SPDX-License-Identifier: MIT
// The host interface: what a display (headless, window, terminal), a
// picture recorder and an audio sink implement, and how a host reports
// input. Programs never see this header.
//
// Data flows one way. The run drives the clock; at each tick it scans the
// machine out once and hands the finished Picture to the consumers, and it
// passes every speaker change to the audio sinks. A host never calls the
// clock, the machine or the run: it draws, plays, and reports what the user
// did through the Input it is given.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hardware/picture.h"
#include "hardware/time.h"
#include "run/options.h"
#include "run/study_moment.h"

namespace demolib::host {

using detail::Picture;
using detail::Time;

// What a host reports, on the run's thread, from inside Display::Pump.
class Input {
 public:
  // A key press as the keyboard BIOS queues it (character 0: a key without
  // one, read as 0 and then its scan code).
  virtual void Key(uint8_t character, uint8_t scan) = 0;
  virtual void CtrlBreak() = 0;
  // The user closed the display: the run ends with exit code 255.
  virtual void Close() = 0;
  // The PC's Pause key: the run halts until the next key press, which is
  // not queued (the pause key again goes on too).
  virtual void Pause() = 0;
  // The host's own capture keys (Ctrl+F5, Ctrl+F6, Ctrl+Alt+F5) come here,
  // never to Key: the program must not see them.
  virtual void Capture(CaptureKey key) { (void)key; }
  // The timeline keys, never to Key either. While Paused() a host reports
  // Right, Left, Shift+Right, Shift+Left and Home as the steps; otherwise
  // they are the program's keys.
  virtual void Timeline(TimelineKey key) { (void)key; }
  virtual bool Paused() const { return false; }
  // A page's controls: go on from a pause, go to a tick (pausing there),
  // run at a speed.
  virtual void Resume() {}
  virtual void SeekTo(int64_t tick) { (void)tick; }
  virtual void SetSpeed(double speed) { (void)speed; }
  // While paused: drop the input log's keys after the tick shown (a key
  // pressed by mistake), so that going on does not play them again.
  virtual void DropLaterKeys() {}

 protected:
  ~Input() = default;
};

// Where the timeline stands, for a host's status line or overlay. The tick
// is always the one whose picture the display was last shown.
struct TimelineStatus {
  enum class State { Running, Paused, Seeking };
  State state = State::Running;
  int64_t tick = 0;
  double speed = 1.0;
  // While seeking: from where, to where, and the tick reached so far.
  int64_t seek_from = -1, seek_target = -1, seek_reached = -1;
  bool recording = false;  // a recording (--record or a capture key) runs
  // A passing word about the last timeline action ("dropped 3 keys after
  // tick 120"); empty: none.
  std::string note;
};

// The display's connection is gone (the X server or the compositor went
// away, the terminal hung up): the run ends with exit code 74 and cause,
// within the shutdown bound. Async-signal-safe, from any thread, also from
// a library's error handler that cannot wait for the next Pump. A host with
// something to finish even when the run is cut short registers it with
// AddEmergencyAction (run/emergency.h).
void DisplayLost(const char* cause);
// The same for a handler that must not return: ends the process at once
// (after the emergency actions) with exit code 74, or 255 when the run was
// asked to end before.
[[noreturn]] void DisplayLostNow(const char* cause);

// Takes finished pictures. The picture is valid during the call only.
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  virtual void Show(const Picture& picture, int64_t tick) = 0;
};

// A display shows pictures and is the source of host input. In real time it
// is shown only the latest tick due when the program is behind, and never
// under the virtual clock (nobody watches). A recorder, a PictureSink the
// run keeps beside the display, is shown every tick; it must not hold up
// the run's thread (encode elsewhere).
class Display : public PictureSink {
 public:
  // Whether the clock runs in real time with this display (headless: no).
  virtual bool RealTime() const = 0;
  // Polls the host and reports its input; called at every tick in real time.
  virtual void Pump(Input& input) { (void)input; }
  // Under the virtual clock, at every tick the run handles: a host that must
  // have its thread back now and then (the web page) takes it here, and may
  // report a Close.
  virtual void Progress(int64_t tick, Input& input) {
    (void)tick;
    (void)input;
  }
  // Whether the display keeps the end screen up, after a program that did
  // not end on a key read, until a new key or a close. The run then goes on
  // presenting and pumping on the clock until one comes.
  virtual bool HoldsEndScreen() const { return false; }
  // The run ended on a run-time error with this cause, which a display
  // whose user sees no standard error shows too (the window, in its title).
  virtual void ShowError(const std::string& cause) { (void)cause; }
  // A file the run has written (a capture), to show for a moment.
  virtual void Announce(const std::string& line) { (void)line; }
  // The run's state for the title, after the program's name ("speed 2x",
  // "paused at tick 120"; empty: nothing to say).
  virtual void ShowStatus(const std::string& status) { (void)status; }
  // The same state in parts, whenever it changes (a seek's progress at
  // most a few times a second), for a host that draws it itself.
  virtual void ShowTimeline(const TimelineStatus& status) { (void)status; }
  // The input log as it stands, for a link to the moment shown: the seed
  // (none: the clock's) and the keys, each labelled as a --keys item.
  virtual void ShowLog(std::optional<uint32_t> seed, const std::vector<ScheduledKey>& keys) {
    (void)seed;
    (void)keys;
  }
  // The study view: whether the display has one (--study is refused
  // otherwise), whether it is shown now (the run then keeps every tick's
  // moment), and the moment to show, a few times a second while running
  // and at every step and seek, before the picture of the same tick.
  virtual bool StudyView() const { return false; }
  virtual bool StudyShown() const { return false; }
  virtual void ShowStudy(const StudyMoment& moment) { (void)moment; }
  // Whether ShowStudy needs the moment as the dump's JSON too (the page's
  // panel and its download); a panel that draws the fields does not.
  virtual bool StudyJson() const { return false; }
  // The run is over with this exit code; last is the final screen, for what
  // the display leaves behind (the terminal leaves its end screen standing).
  virtual void End(const Picture& last, int code) {
    (void)last;
    (void)code;
  }
};

// Takes the speaker's changes, stamped on the run's clock, in order.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Tone(Time time, uint16_t hz) = 0;  // hz 0: off
  // A device that plays as the host's time goes takes its stamps on the
  // played clock: the run's time at the run's speed, going on through a
  // seek. A file takes them on the shown clock: the time of what was shown,
  // in order, whatever the speed.
  virtual bool Plays() const { return false; }
  // The run's clock has reached now: no change stamped before it comes any
  // more (a file writes out what that makes final).
  virtual void Reach(Time now) { (void)now; }
  // The run is paused at time at, and resumes at the same time on its clock,
  // which skips the pause (skipped_ns of the host's time): a device falls
  // silent in between, hz is the tone it then goes on with. A file goes on
  // as if nothing had happened.
  virtual void Pause(Time at) { (void)at; }
  virtual void Resume(Time at, uint16_t hz, int64_t skipped_ns) {
    (void)at;
    (void)hz;
    (void)skipped_ns;
  }
  // The run has ended at that time: play or write out what is left.
  // Returns false when what was asked of it (a file) could not be written.
  virtual bool Finish(Time end) {
    (void)end;
    return true;
  }
};

// What a host is made with.
struct Setup {
  const Options& options;
  const std::string& program;  // the program's name, for titles
  bool automatic;              // chosen by itself, not by --display
};

// The displays, in the order the automatic choice tries them. A factory
// returns nullptr and fills why when it cannot run here (why may stay empty
// when there is nothing worth saying, such as no terminal to an automatic
// choice).
using DisplayFactory = std::unique_ptr<Display> (*)(const Setup& setup, std::string& why);
struct DisplayEntry {
  const char* name;  // as --display names it
  DisplayFactory make;
  bool automatic;  // tried when no --display is given
};
std::span<const DisplayEntry> Displays();  // each build's own table

inline const DisplayEntry* FindDisplay(const std::string& name) {
  for (const DisplayEntry& entry : Displays())
    if (name == entry.name) return &entry;
  return nullptr;
}

std::unique_ptr<Display> MakeHeadlessDisplay(const Setup& setup, std::string& why);
std::unique_ptr<Display> MakeWindowDisplay(const Setup& setup, std::string& why);
std::unique_ptr<Display> MakeTerminalDisplay(const Setup& setup, std::string& why);
// Sound through the host's audio device; nullptr when there is none.
std::unique_ptr<AudioSink> MakeDeviceAudio(const Setup& setup, std::string& why);
// The speaker written to a WAV file (48 kHz, mono, 16-bit).
std::unique_ptr<AudioSink> MakeWavAudio(const std::string& path, std::string& why);

}  // namespace demolib::host
