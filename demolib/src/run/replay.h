// SPDX-License-Identifier: MIT
// Replay files: a run's input log (the seed, every key with its tick, the
// last tick) as plain text a person can read and edit:
//
//   pointcloud replay 1
//   seed 1234567
//   clock real
//   keys 120:a,300:enter
//   last 300
//
// "keys" may repeat (the lists join, ticks still ascending) and be empty;
// "seed clock" is a headless run seeded from its own clock, which repeats
// exactly there. "clock real" is a run in real time (a window, a terminal),
// whose pace a headless replay keeps; "clock virtual" a headless one. Lines
// starting with # are comments.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/options.h"

namespace demolib::detail {

inline constexpr int kReplayVersion = 1;

struct Replay {
  std::string program;
  std::optional<uint32_t> seed;  // none: seeded from the clock
  std::vector<ScheduledKey> keys;
  int64_t last = 0;        // the run ends when this tick happens, if not before
  bool real_time = false;  // the run was in real time (a window, a terminal)
};

// The --keys item for a key word at a tick ("120:a", "300:enter",
// "40:0x1e00" for a key the grammar has no name for).
std::string KeyItem(int64_t tick, uint16_t word);
std::string CtrlBreakItem(int64_t tick);

std::string FormatReplay(const Replay& replay);
// Parses a replay file's text for program; false with the reason when it
// is another program's, of a newer format, or damaged.
bool ParseReplay(const std::string& text, const std::string& program, Replay& out,
                 std::string& error);

// Reads and parses the file; false with "FILE: reason" (control bytes
// escaped). A file that is not a regular one is refused.
bool ReadReplay(const std::string& path, const std::string& program, Replay& out,
                std::string& error);
// Writes the file whole or not at all; false with the reason.
bool WriteReplay(const std::string& path, const Replay& replay, std::string& error);

// A run cut short (the watchdog, a second signal) still leaves its replay:
// an emergency action writes the log as it stood, to the tick reached.
// Armed at the start, kept up to date by the run's thread, disarmed once
// the run has written the file itself.
void ArmReplay(const std::string& path);
bool ReplayArmed();
// The log or the seed changed; the memory kept is twice the replay's text.
void KeepReplay(const Replay& replay);
void KeepReplay(const std::string& program, std::optional<uint32_t> seed,
                const std::vector<ScheduledKey>& keys, bool real_time);
void KeepReplayTick(int64_t tick);  // a tick was handled
void DisarmReplay();

}  // namespace demolib::detail
