// SPDX-License-Identifier: MIT
#include "hosts/shared/host_status.h"

#include <algorithm>
#include <cstdio>

#include "hardware/keys.h"

namespace demolib::host {
namespace {

// Turns a timeline status into short labelled pieces of text, decides when they are on show, and
// maps key presses during a pause to actions. StatusView keeps the latest status, the tick on the
// screen and a linger deadline; Spans asks StatusShown first and only then has StatusSpans build
// the pieces, which StatusLine can join. The help tables and PausedKeyOf hold no state, so the
// caller passes in whether the help is open.
std::string SpeedText(double speed) {
  char number[32];
  std::snprintf(number, sizeof number, "%gx", speed);
  return number;
}

// Both displays read the same keys for the timeline; they differ in the
// speed keys (a terminal sends Ctrl+minus as Ctrl+_ and has no Ctrl+plus),
// Ctrl-Break and the way out.
constexpr HelpEntry kWindowHelp[] = {
    {"Pause, Ctrl+S", "pause, go on"},
    {"Right, Left", "a tick on, back"},
    {"Shift+arrow", "a second on, back"},
    {"Home", "to the start"},
    {"Delete", "drop keys after"},
    {"Ctrl+-/+/0", "slower, faster, 1x"},
    {"Ctrl+F5", "screenshot"},
    {"Ctrl+Shift+F5", "video on, off"},
    {"Ctrl+F6", "sound on, off"},
    {"Alt+Enter", "full screen"},
    {"Ctrl+Pause", "Ctrl-Break"},
    {"F1, Esc", "close this help"},
    {"other keys", "go on"},
};
constexpr HelpEntry kTerminalHelp[] = {
    {"Ctrl+S", "pause, go on"},
    {"Right, Left", "a tick on, back"},
    {"Shift+arrow", "a second on, back"},
    {"Home", "to the start"},
    {"Delete", "drop keys after"},
    {"Ctrl+_/^/]", "slower, faster, 1x"},
    {"Ctrl+F5", "screenshot"},
    {"Ctrl+Shift+F5", "video on, off"},
    {"Ctrl+F6", "sound on, off"},
    {"Ctrl+\\", "Ctrl-Break"},
    {"Ctrl+C twice", "quit"},
    {"F1, Esc", "close this help"},
    {"other keys", "go on"},
};

}  // namespace

std::vector<StatusSpan> StatusSpans(const TimelineStatus& status, int64_t shown_tick) {
  std::vector<StatusSpan> spans;
  using State = TimelineStatus::State;
  if (status.state == State::Seeking) {
    // A seek back may start over from an earlier moment than where it was
    // asked: the share is of the way from the nearer start.
    const int64_t target = status.seek_target, reached = status.seek_reached;
    // A start that is negative or past the target counts as 0: from 900 to target 300, reached 150
    // gives 150 * 100 / 300 = 50%.
    const int64_t from = status.seek_from >= 0 && status.seek_from <= target ? status.seek_from : 0;
    int percent = 0;
    // A target above the start keeps the divisor positive. From 100 to 300, reached 150 gives 25%;
    // a target equal to the start falls to the next branch, which gives 100 once reached.
    if (target > from && reached >= from)
      percent = static_cast<int>(std::min<int64_t>(100, (reached - from) * 100 / (target - from)));
    else if (reached >= target && target >= 0)
      percent = 100;
    spans.push_back({"seeking " + std::to_string(percent) + "%", StatusTone::State});
    spans.push_back({"to tick " + std::to_string(target), StatusTone::Plain});
  } else {
    if (status.state == State::Paused) spans.push_back({"paused", StatusTone::State});
    // A pause names the status's own tick; a running timeline takes the picture's.
    const int64_t tick = status.state == State::Paused ? status.tick : shown_tick;
    spans.push_back({"tick " + std::to_string(tick), StatusTone::Plain});
  }
  if (status.speed != 1.0) spans.push_back({SpeedText(status.speed), StatusTone::Plain});
  if (status.recording) spans.push_back({"REC", StatusTone::Recording});
  if (!status.note.empty()) spans.push_back({status.note, StatusTone::Note});
  return spans;
}

std::string StatusLine(const std::vector<StatusSpan>& spans) {
  std::string line;
  // The separator depends on the text so far, so the line never begins with one.
  for (const StatusSpan& span : spans) line += (line.empty() ? "" : "  ") + span.text;
  return line;
}

std::span<const HelpEntry> HelpEntries(HelpHost host) {
  // The tables have static storage, so the returned span stays valid.
  if (host == HelpHost::Terminal) return kTerminalHelp;
  return kWindowHelp;
}

PausedKey PausedKeyOf(uint8_t character, uint8_t scan, bool shift, bool help_open) {
  // Esc has a nonzero character, so this must come before the test below, which turns such keys
  // away.
  if (character == 27 && help_open) return {PausedAction::CloseHelp};
  if (character != 0) return {};
  switch (scan) {
    case detail::kScanRight:
      return {PausedAction::Step, shift ? TimelineKey::SecondForward : TimelineKey::TickForward};
    case detail::kScanLeft:
      return {PausedAction::Step, shift ? TimelineKey::SecondBack : TimelineKey::TickBack};
    case detail::kScanHome: return {PausedAction::Step, TimelineKey::Start};
    case detail::kScanDel: return {PausedAction::DropLaterKeys};
    case detail::kScanF1: return {PausedAction::Help};
    default: return {};
  }
}

// The note is compared before status_ is overwritten; the same note sent again does not extend the
// deadline.
void StatusView::Status(const TimelineStatus& status, int64_t now_ns) {
  // A new note is worth a look even while running.
  if (!status.note.empty() && status.note != status_.note) linger_until_ns_ = now_ns + kLingerNs;
  status_ = status;
  // Seeking leaves the help open, as pausing does.
  if (status_.state == TimelineStatus::State::Running) help_ = false;
}

bool StatusView::StatusShown(int64_t now_ns) const {
  // The deadline is exclusive: at exactly linger_until_ns_ a running, unrecorded timeline shows
  // nothing.
  return status_.state != TimelineStatus::State::Running || status_.recording ||
         now_ns < linger_until_ns_;
}

std::vector<StatusSpan> StatusView::Spans(int64_t now_ns) const {
  if (!StatusShown(now_ns)) return {};
  return StatusSpans(status_, shown_tick_);
}

}  // namespace demolib::host
