// SPDX-License-Identifier: MIT
// The displays by name: one table for --display and the automatic choice.
#include "run/host.h"

namespace demolib::host {
namespace {

constexpr DisplayEntry kDisplays[] = {
    {"window", MakeWindowDisplay, true},
    {"terminal", MakeTerminalDisplay, true},
    {"none", MakeHeadlessDisplay, false},
};

}  // namespace

std::span<const DisplayEntry> Displays() { return kDisplays; }

}  // namespace demolib::host
