// SPDX-License-Identifier: MIT
// The exit codes the platform itself ends a run with (a program's own
// ExitProgram and RunError codes are its own). The numbers follow
// sysexits.h where one fits.
#pragma once

namespace demolib {

inline constexpr int kExitNormal = 0;
// The command line is wrong (EX_USAGE).
inline constexpr int kExitUsage = 64;
// A replay file that cannot be used (EX_DATAERR).
inline constexpr int kExitBadReplay = 65;
// No display can be opened (EX_UNAVAILABLE).
inline constexpr int kExitNoDisplay = 69;
// A requested output (shot, sound file, recording) cannot be written
// (EX_CANTCREAT).
inline constexpr int kExitOutputFailed = 73;
// The display's connection went away during the run (EX_IOERR).
inline constexpr int kExitDisplayLost = 74;
// Ctrl-Break, the display closed, SIGINT, SIGTERM, SIGHUP, the watchdog.
inline constexpr int kExitInterrupted = 255;

}  // namespace demolib
