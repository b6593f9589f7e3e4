// SPDX-License-Identifier: MIT
// What the window and the terminal tell about the timeline, drawn over the
// picture they show (never into it: shots and recordings take the run's
// picture): a status line (the tick, the speed, paused or seeking with its
// progress, a recording mark, a passing note), when it shows, the help of
// the host keys, and which keys the host keeps while the run is paused.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "run/host.h"

namespace demolib::host {

// A piece of the status line, and what it tells (a host colours it).
enum class StatusTone { Plain, State, Recording, Note };
struct StatusSpan {
  std::string text;  // ASCII
  StatusTone tone = StatusTone::Plain;
  bool operator==(const StatusSpan&) const = default;
};

// The status line of status; shown_tick is the tick of the picture on the
// screen, which a running timeline reports only now and then.
std::vector<StatusSpan> StatusSpans(const TimelineStatus& status, int64_t shown_tick);
// The spans joined, two spaces between them.
std::string StatusLine(const std::vector<StatusSpan>& spans);

// The host keys, as the help lists them; each display has its own ways to
// type some of them.
enum class HelpHost { Window, Terminal };
struct HelpEntry {
  const char* keys;
  const char* action;
};
std::span<const HelpEntry> HelpEntries(HelpHost host);
inline constexpr const char* kHelpTitle = "Host keys";

// The keys a host keeps while the run is paused (the program gets no keys
// then; any other key goes on): the steps, dropping the keys after the
// tick shown, and the help.
enum class PausedAction { None, Step, DropLaterKeys, Help, CloseHelp };
struct PausedKey {
  PausedAction action = PausedAction::None;
  TimelineKey step = TimelineKey::TickForward;  // for Step
  bool operator==(const PausedKey&) const = default;
};
// A key press by its BIOS word's parts, Shift held or not; help_open: the
// help is up (Esc then closes it instead of going on).
PausedKey PausedKeyOf(uint8_t character, uint8_t scan, bool shift, bool help_open);

// When the status and the help show: the status while paused, seeking or
// recording, and for a while after a timeline key or a new note; the help
// from its key until it is closed or the run goes on. Times are a
// monotonic clock's nanoseconds.
class StatusView {
 public:
  static constexpr int64_t kLingerNs = 2'000'000'000;

  // The run's status, as Display::ShowTimeline gives it.
  void Status(const TimelineStatus& status, int64_t now_ns);
  // The tick of the picture on the screen.
  void Shown(int64_t tick) { shown_tick_ = tick; }
  // A timeline key was pressed.
  void TimelineKey(int64_t now_ns) { linger_until_ns_ = now_ns + kLingerNs; }
  // The help's key, and whether the run is paused now (it closes when not).
  void ToggleHelp() { help_ = !help_; }
  void CloseHelp() { help_ = false; }
  void Paused(bool paused) {
    if (!paused) help_ = false;
  }

  bool HelpShown() const { return help_; }
  bool StatusShown(int64_t now_ns) const;
  // The status line to show now; empty: none.
  std::vector<StatusSpan> Spans(int64_t now_ns) const;
  const TimelineStatus& status() const { return status_; }

 private:
  TimelineStatus status_;
  int64_t shown_tick_ = 0;
  int64_t linger_until_ns_ = 0;
  bool help_ = false;
};

}  // namespace demolib::host
