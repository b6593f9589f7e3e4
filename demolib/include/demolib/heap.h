// SPDX-License-Identifier: MIT
// Heap blocks. A block is taken once and lives until the program exits.
#pragma once
#include <cstdint>

namespace demolib {

// A block of the given size (cleared, so runs are reproducible). When the heap
// cannot supply it the program stops with run-time error 203.
void* Allocate(uint16_t bytes);

template <typename T>
T* AllocateArray(uint16_t count) {
  return static_cast<T*>(Allocate(static_cast<uint16_t>(count * sizeof(T))));
}

}  // namespace demolib
