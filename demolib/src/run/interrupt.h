// The requests to end the run (window closed, SIGINT, SIGTERM, SIGHUP, the
// display lost): a flag the run acts on at the next service call, and a
// watchdog that ends the process when the run has not finished within the
// shutdown bound, whatever a host library is doing.
#pragma once
#include <string>

namespace demolib::detail {

constexpr int kExitInterrupted = 255;
// The display's connection went away during the run.
constexpr int kExitDisplayLost = 74;
// From an end request to the end of the process, at most.
constexpr int kShutdownBoundMs = 2000;

// A fresh run: no request, no watchdog counting.
void ClearInterrupt();
// Catches SIGINT, SIGTERM and SIGHUP as requests and starts the watchdog
// thread (once); program names the lines the watchdog writes.
void InstallInterruptHandlers(const std::string& program);
void RequestInterrupt();  // async-signal-safe
// Whether the run has been asked to end, for any reason.
bool InterruptRequested();
// The exit code the request asks for (0: none yet).
int RequestedExit();
// The request is a SIGHUP alone, which may be the terminal hanging up: the
// display, when pumped, tells whether it is gone.
bool HangupPending();
// Writes why the display went away (once, whoever asks).
void TellDisplayLost();
// The run has ended normally: the watchdog stands down.
void SettleInterrupt();

}  // namespace demolib::detail
