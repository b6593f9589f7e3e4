// SPDX-License-Identifier: MIT
// The timeline's status and the key help in the terminal, written over the
// cells the picture is drawn in (never into the picture: shots and
// recordings take the run's): the status in the terminal's last row, the
// help in a box in the middle.
#pragma once
#include <vector>

#include "hosts/shared/host_status.h"
#include "hosts/terminal/terminal_render.h"

namespace demolib::terminal {

// Writes the status (empty: none) and the help (or not) into screen.
void ComposeOverlay(const std::vector<host::StatusSpan>& status, bool help, Colours colours,
                    Grid& screen);

}  // namespace demolib::terminal
