// The host's request to end the run (window closed, SIGINT, SIGTERM,
// SIGHUP): a flag the run acts on at the next service call.
#pragma once

namespace demolib::detail {

void ClearInterrupt();
// Catches SIGINT, SIGTERM and SIGHUP as requests.
void InstallInterruptHandlers();
void RequestInterrupt();  // async-signal-safe
bool InterruptRequested();

}  // namespace demolib::detail
