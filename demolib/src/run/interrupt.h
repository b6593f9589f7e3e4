// SPDX-License-Identifier: MIT
// The requests to end the run (window closed, SIGINT, SIGTERM, SIGHUP, the
// display lost): a flag the run acts on at the next service call, and a
// watchdog that ends the process when the run has not finished within the
// shutdown bound, whatever a host library is doing.
#pragma once
#include <string>

#include "demolib/exit_codes.h"

namespace demolib::detail {

// From an end request to the end of the process, at most.
constexpr int kShutdownBoundMs = 2000;
// From a second request (a second signal) to the end of the process, at
// most: the run finishes at once what it can (a sound file's header, the
// replay, a recording's trailer without its backlog). A third signal ends
// the process there and then.
constexpr int kHurryBoundMs = 500;

// A fresh run: no request, no watchdog counting.
void ClearInterrupt();
// Starts the watchdog's thread (once); program names the lines it writes.
// Throws std::bad_alloc when the thread cannot start, as any resource the
// run cannot have is the out-of-memory stop.
void StartWatchdog(const std::string& program);
// Catches SIGINT, SIGTERM and SIGHUP as requests (and starts the watchdog).
void InstallInterruptHandlers(const std::string& program);
void RequestInterrupt();  // async-signal-safe
// Whether the run has been asked to end, for any reason.
bool InterruptRequested();
// Whether it has been asked twice: nothing is waited for any more.
bool HurryRequested();
// The exit code the request asks for (0: none yet).
int RequestedExit();
// The request is a SIGHUP alone, which may be the terminal hanging up: the
// display, when pumped, tells whether it is gone.
bool HangupPending();
// Writes why the display went away (once, whoever asks).
void TellDisplayLost();
// The run has ended normally: the watchdog stands down.
void SettleInterrupt();
// The run's thread is waiting for its outputs to be finished (set) or is
// done with that (cleared). Meanwhile the watchdog gives them more time
// for as long as they make progress, which they note from any thread.
void AwaitOutputs(bool waiting);
void NoteOutputProgress();  // async-signal-safe
// Whether the process has been continued (SIGCONT) since the last call:
// it may have been stopped for a while.
bool TakeContinued();

}  // namespace demolib::detail
