// SPDX-License-Identifier: MIT
// What must happen however a run ends, even when it is cut short: the
// watchdog ends a run that has not finished within the shutdown bound of
// its end request, and a second signal ends it at once, both with _exit.
// Hosts that leave something behind that needs finishing (the terminal's
// modes, a file's trailer) register an action here.
//
// An action runs on the watchdog's thread or inside a signal handler,
// while the run's thread may be stopped anywhere (inside a library, holding
// its locks), so it must be async-signal-safe: write, close, tcsetattr,
// rename, no allocation, no stdio, no mutex the run's thread may hold, and
// no waiting on a device that may never answer (poll with a short timeout
// before writing to one). Each action runs at most once, the last
// registered first.
#pragma once

namespace demolib::detail {

using EmergencyAction = void (*)(void* data);

// Returns a handle for RemoveEmergencyAction, or -1 when all slots are
// taken. Not async-signal-safe: call from the run's thread.
int AddEmergencyAction(EmergencyAction action, void* data);
// The action is no longer needed (its host finished normally).
void RemoveEmergencyAction(int handle);

// Writes text to standard error, giving up on a terminal that does not
// read. Async-signal-safe: for an action that says what it did.
void EmergencyLine(const char* text);

// Runs the registered actions, writes line (if any) to standard error and
// ends the process with code, never returning. Async-signal-safe.
[[noreturn]] void EmergencyExit(int code, const char* line);

}  // namespace demolib::detail
