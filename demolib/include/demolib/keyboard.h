// SPDX-License-Identifier: MIT
// The keyboard queue as the BIOS keeps it.
#pragma once
#include <cstdint>

namespace demolib {

// True while a key, or the second code of one, waits; nothing is removed.
bool KeyPressed();

// Waits for a key, removes it and returns its character code. A key without
// one returns 0 and leaves its scan code for the next read.
uint8_t ReadKey();

}  // namespace demolib
