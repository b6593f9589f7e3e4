// SPDX-License-Identifier: MIT
// The keyboard queue: BIOS key words, the second code of keys without a
// character, and Ctrl-Break.
#include "demolib/keyboard.h"

#include "machine/machine.h"

namespace demolib {

using detail::M;

namespace detail {

void QueueKey(uint8_t character, uint8_t scan) {
  M().keyboard.queue.push_back(static_cast<uint16_t>(scan << 8 | character));
}

void PressCtrlBreak() {
  detail::Keyboard& k = M().keyboard;
  if (k.break_check) {
    k.break_noted = true;
    RaiseAttention();
  } else {
    k.queue.push_back(0x0003);  // reads as code 3
  }
}

}  // namespace detail

namespace {

bool Available() {
  const detail::Keyboard& k = M().keyboard;
  return k.pending_scan >= 0 || !k.queue.empty();
}

}  // namespace

bool KeyPressed() {
  detail::TheRun().CheckInterrupt();
  detail::NoteCall(false);
  detail::TheRun().PumpNow();
  return Available();
}

uint8_t ReadKey() {
  detail::TheRun().CheckInterrupt();
  detail::CheckBreak();
  detail::Keyboard& k = M().keyboard;
  if (k.pending_scan >= 0) {
    const uint8_t scan = static_cast<uint8_t>(k.pending_scan);
    k.pending_scan = -1;
    detail::NoteCall(true);
    return scan;
  }
  detail::TheRun().PumpNow();
  while (k.queue.empty()) {
    const detail::Time next = detail::TheRun().NextKeyTime();
    if (next < 0) {
      // Under the virtual clock with no key left to come, the read gets
      // Enter at once, so a headless run never hangs here.
      detail::QueueKey(13, 0x1C);
      break;
    }
    M().wait = detail::Machine::Wait::KeyRead;
    detail::TheRun().AdvanceTo(next);
    M().wait = detail::Machine::Wait::None;
    detail::CheckBreak();
  }
  const uint16_t word = k.queue.front();
  k.queue.pop_front();
  const uint8_t character = static_cast<uint8_t>(word & 0xFF);
  if (character == 0) k.pending_scan = word >> 8;
  detail::NoteCall(true);
  return character;
}

}  // namespace demolib
