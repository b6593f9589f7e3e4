// SPDX-License-Identifier: MIT
// The 80x25 colour text console: text mode 3, cursor, colour, character
// output and the break check. Positions are 1-based, as the programs use them.
#pragma once
#include <atomic>
#include <cstdint>
#include <string_view>

namespace demolib {

namespace detail {
// Set while the next service call has more to do than its own work: a
// request to end the run, a Ctrl-Break noted under the break check, or the
// previous call's bookkeeping (a key read, the end of a Delay) to reset.
// While it is clear those steps change nothing, so a call may skip them; a
// point loop's WriteEmpty then costs a load and a branch. Set from signal
// handlers too, hence atomic.
extern std::atomic<bool> g_call_attention;
// WriteEmpty's whole work, for when the flag is set.
void WriteEmptyAttended();
}  // namespace detail

// Switches to 80x25 colour text mode 3: blank screen, cursor at (1, 1),
// the whole screen as the window, the normal attribute current again.
void TextMode();

// Moves the cursor within the window; a position off the screen is ignored.
void GotoXY(uint8_t column, uint8_t row);

// Sets the foreground (0..15) of later writes; the background is kept.
void TextColor(uint8_t colour);

// Draws one character at the cursor in the current attribute and moves the
// cursor one column right (to the next line at the window's edge).
void WriteChar(char ch);
void WriteString(std::string_view text);

// A write of no characters: shows nothing, but acts on a pending Ctrl-Break
// when the break check is on.
inline void WriteEmpty() {
  if (detail::g_call_attention.load(std::memory_order_relaxed)) detail::WriteEmptyAttended();
}

// The break check (on when a program starts). On: Ctrl-Break ends the
// program at the next key read or console write with exit code 255. Off:
// Ctrl-Break only queues a key that reads as code 3.
void SetBreakCheck(bool on);

}  // namespace demolib
