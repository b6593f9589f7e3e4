// SPDX-License-Identifier: MIT
// For the tests: a display of their own, made instead of the one the
// command line names (a scripted host that pauses, seeks and looks).
#pragma once
#include <memory>

#include "run/host.h"

namespace demolib::detail {

// make: the display for every run from here on (nullptr: the table's again).
void OverrideDisplay(std::unique_ptr<host::Display> (*make)());

}  // namespace demolib::detail
