// Heap blocks, never freed before exit.
#include "demolib/heap.h"

#include <cstdlib>
#include <string>

#include "demolib/runtime.h"
#include "machine/machine.h"
#include "run/options.h"

namespace demolib {

void* Allocate(uint16_t bytes) {
  detail::NoteCall(false);
  static uint16_t calls = 0;
  ++calls;
  detail::Machine& m = detail::M();
  const auto& limit = CurrentOptions().heap_limit;
  void* block = nullptr;
  if (!limit || m.heap_used + bytes <= *limit) block = std::calloc(bytes ? bytes : 1, 1);
  if (!block)
    RunError(203,
             "out of memory: a block of " + std::to_string(bytes) + " bytes could not be allocated",
             0x0004, calls);
  m.heap_used += bytes;
  return block;
}

}  // namespace demolib
