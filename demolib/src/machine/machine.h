// SPDX-License-Identifier: MIT
// The emulated machine behind the public headers: one program-wide record
// of the VGA, the text screen, the keyboard, the clock and the speaker, and
// the services' internals. The hardware alone is hardware/hardware.h.
// Only demolib's own sources and its tests include this header.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demolib/console.h"
#include "demolib/vga.h"
#include "hardware/hardware.h"
#include "hardware/time.h"
#include "machine/run_services.h"

namespace demolib::detail {

struct Keyboard {
  std::deque<uint16_t> queue;  // BIOS key words: scan code << 8 | character
  int pending_scan = -1;       // second code of a key without a character
  bool break_check = true;
  bool break_noted = false;
};

// The heap: blocks live until the program ends, and go with the machine
// when the next run in the same process starts.
struct Heap {
  struct Free {
    void operator()(void* block) const { std::free(block); }
  };
  std::vector<std::unique_ptr<void, Free>> blocks;
  std::vector<uint16_t> sizes;  // each block's, as asked for
  size_t used = 0;
  uint16_t allocations = 0;  // calls, which name themselves in error reports
};

// A field added to the machine goes in the run's checkpoints too
// (run/checkpoint.cpp, MachineFields).
struct Machine {
  Vga vga;
  TextScreen text;
  Keyboard keyboard;
  Time now = 0;  // the virtual clock
  uint16_t tone_hz = 0;
  uint32_t rand_seed = 0;
  Heap heap;
  // Fixed by the command line before the program starts: a seed that every
  // Randomize uses instead of the clock, and a bound on all heap blocks.
  std::optional<uint32_t> fixed_seed;
  std::optional<size_t> heap_limit;
  // Calls of the text-file services, which name them in run-time error
  // reports.
  uint16_t file_opens = 0, file_reads = 0, file_closes = 0;
  // Text files open now: a checkpoint cannot keep a file's position, so
  // none is taken while one is.
  uint16_t open_files = 0;
  // The wait a service is in while the run handles ticks: the retrace wait
  // (for wait_tick) or a key read. Only there does the program stand still
  // with nothing of its own on the stack but plain values, as the run's
  // checkpoints need.
  enum class Wait : uint8_t { None, Retrace, KeyRead };
  Wait wait = Wait::None;
  int64_t wait_tick = 0;
};

Machine& M();

// Acts on a Ctrl-Break noted while the break check is on.
void CheckBreak();

// The attention flag (console.h). Raised by whatever leaves the next call
// more to do: an end request, a Ctrl-Break, the break check turned on, a key
// read, a Delay's end, a fresh run. Async-signal-safe.
inline void RaiseAttention() { g_call_attention.store(true); }

// Every service call notes itself: whether it was a key read (for the end
// of the run), and that it is not a Delay or a tone change. With the flag
// clear the last call was neither, so there is nothing to note.
inline void NoteCall(bool key_read) {
  if (key_read || g_call_attention.load(std::memory_order_relaxed))
    TheRun().NoteCallAttended(key_read);
}

// Console internals: the start-of-program preparation, and a write that
// bypasses the break check (for the run-time error report).
void PrepareConsole();
void ConsoleWriteRaw(std::string_view text);

// The keyboard as the host fills it: a key press, and Ctrl-Break.
void QueueKey(uint8_t character, uint8_t scan);
void PressCtrlBreak();

}  // namespace demolib::detail
