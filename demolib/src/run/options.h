// SPDX-License-Identifier: MIT
// The command line shared by the three programs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demolib/runtime.h"

namespace demolib {

// The host's capture keys: Ctrl+F5 a screenshot, Ctrl+F6 and Ctrl+Alt+F5
// start and stop a sound and a video recording. The program never sees them.
enum class CaptureKey { NoCapture, Screenshot, Sound, Video };

// The host's keys for the run's timeline, which the program never sees
// either: the speed (Ctrl+minus, Ctrl+plus, Ctrl+0), and while paused a
// tick forward or back (Right, Left), a second (Shift+Right, Shift+Left)
// and back to the start (Home).
enum class TimelineKey {
  Slower,
  Faster,
  NormalSpeed,
  TickForward,
  TickBack,
  SecondForward,
  SecondBack,
  Start,
};

// A key scheduled by --keys.
struct ScheduledKey {
  int64_t tick;
  uint16_t word;                               // BIOS key word
  bool ctrl_break;                             // true: the Ctrl-Break press, key unused
  std::string label;                           // as written on the command line
  CaptureKey capture = CaptureKey::NoCapture;  // a capture key instead, word unused
};

struct ShotRequest {
  bool at_end = false;
  int64_t tick = 0;
  std::string file;
  bool taken = false;
};

struct Options {
  std::string display;  // a name from the table of displays; empty: the automatic choice
  std::vector<ScheduledKey> keys;
  std::vector<ShotRequest> shots;
  std::vector<ShotRequest> dumps;  // --dump: the moment as JSON
  bool study = false;              // --study: the window's study view from the start
  std::optional<uint32_t> seed;
  // The run ends when this tick happens, after its shots, the display
  // keeping the picture of that tick.
  std::optional<int64_t> stop;
  // In real time the run starts paused at this tick, gone there silently.
  std::optional<int64_t> pause_at;
  std::optional<size_t> heap_limit;
  // Window.
  int scale = 0;  // 0: the largest integer multiple that fits the desktop
  bool fullscreen = false;
  bool square_pixels = false;
  bool integer_scaling = false;  // whole factors only, instead of sharp scaling
  // Terminal.
  std::string terminal_mode = "auto";
  std::string terminal_quality = "fast";  // fast or best
  // Sound.
  std::string audio_out;
  bool mute = false;
  // Capture.
  std::string record;       // --record=FILE: the whole run
  std::string capture_dir;  // where the capture keys write; empty: the default
  // Replays: --replay=FILE runs a saved run's seed and keys; --save-replay
  // writes this run's when it ends.
  std::string replay;
  std::string save_replay;
  // Real time runs at this many times the retrace rate (0.125 to 8).
  double speed = 1.0;
  bool help = false;
  bool version = false;
};

// Parses argv; on a malformed command line returns false with a message.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
// The --help of a program that uses what uses says.
std::string HelpText(const std::string& program, const ProgramUses& uses);
// Parses a --keys list (exposed for tests).
bool ParseKeyList(const std::string& list, std::vector<ScheduledKey>& out, std::string& error);
// The KEY of a --keys item for a BIOS key word that reads as it does.
std::string KeyLabel(uint16_t word);

}  // namespace demolib
