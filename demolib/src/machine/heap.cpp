// SPDX-License-Identifier: MIT
// Heap blocks, never freed before the program ends.
#include "demolib/heap.h"

#include <cstdlib>
#include <string>

#include "machine/machine.h"

namespace demolib {

// Hands out zero-filled blocks and records each in the machine's heap, whose running total bounds
// later requests.
void* Allocate(uint16_t bytes) {
  detail::NoteCall(false);
  detail::Heap& heap = detail::M().heap;
  ++heap.allocations;
  const auto& limit = detail::M().heap_limit;
  void* block = nullptr;
  // The limit is inclusive: with 100 used of 150, 50 bytes pass and 51 fail. A zero-byte request
  // still gets a real block.
  if (!limit || heap.used + bytes <= *limit) block = std::calloc(bytes ? bytes : 1, 1);
  if (!block)
    detail::StopWithError(
        203, "out of memory: a block of " + std::to_string(bytes) + " bytes could not be allocated",
        0x0004, heap.allocations);
  // Reached only with a block, since StopWithError never returns.
  heap.blocks.emplace_back(block);
  heap.sizes.push_back(bytes);
  heap.used += bytes;
  return block;
}

}  // namespace demolib
