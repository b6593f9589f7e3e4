// SPDX-License-Identifier: MIT
// The text console: cells at B800h, cursor, window and attributes.
#include "demolib/console.h"

#include <iostream>

#include "demolib/exit_codes.h"
#include "machine/machine.h"

namespace demolib {
namespace detail {
namespace {

void ScrollUp(TextScreen& t) {
  for (int y = t.win_y1; y < t.win_y2; ++y)
    for (int x = t.win_x1; x <= t.win_x2; ++x)
      t.cells[y * kTextColumns + x] = t.cells[(y + 1) * kTextColumns + x];
  const uint16_t blank = static_cast<uint16_t>(t.text_attr << 8 | ' ');
  for (int x = t.win_x1; x <= t.win_x2; ++x) t.cells[t.win_y2 * kTextColumns + x] = blank;
}

void LineFeed(TextScreen& t) {
  if (t.cursor_y < t.win_y2)
    ++t.cursor_y;
  else
    ScrollUp(t);
}

// One character with the console's control codes: bell, backspace, line
// feed and carriage return act; everything else is drawn.
void Put(char ch) {
  TextScreen& t = M().text;
  switch (ch) {
    case '\a': return;
    case '\b':
      if (t.cursor_x > t.win_x1) --t.cursor_x;
      return;
    case '\n': LineFeed(t); return;
    case '\r': t.cursor_x = t.win_x1; return;
    default: break;
  }
  t.cells[t.cursor_y * kTextColumns + t.cursor_x] =
      static_cast<uint16_t>(t.text_attr << 8 | static_cast<uint8_t>(ch));
  if (++t.cursor_x > t.win_x2) {
    t.cursor_x = t.win_x1;
    LineFeed(t);
  }
}

}  // namespace

void CheckBreak() {
  Keyboard& k = M().keyboard;
  if (!k.break_noted || !k.break_check) return;
  k.break_noted = false;
  k.queue.clear();
  k.pending_scan = -1;
  ConsoleWriteRaw("^C\r\n");
  std::cerr << "^C" << std::endl;
  detail::EndProgram(kExitInterrupted);
}

void ConsoleWriteRaw(std::string_view text) {
  for (char ch : text) Put(ch);
}

void PrepareConsole() {
  Machine& m = M();
  if (m.vga.mode != 0x03) SetVideoMode(0x03);
  TextScreen& t = m.text;
  const uint8_t under_cursor =
      static_cast<uint8_t>(t.cells[t.cursor_y * kTextColumns + t.cursor_x] >> 8);
  t.norm_attr = under_cursor & 0x7F;
  t.text_attr = t.norm_attr;
  t.win_x1 = t.win_y1 = 0;
  t.win_x2 = kTextColumns - 1;
  t.win_y2 = kTextRows - 1;
  m.keyboard.break_check = true;
  RaiseAttention();
}

// Every console write's steps before its own: an end request, the call's
// note, a pending Ctrl-Break.
void WriteEmptyAttended() {
  detail::TheRun().CheckInterrupt();
  NoteCall(false);
  CheckBreak();
}

std::atomic<bool> g_call_attention{true};

}  // namespace detail

using detail::M;

void TextMode() {
  detail::TheRun().CheckInterrupt();
  SetVideoMode(0x03);
  detail::TextScreen& t = M().text;
  t.win_x1 = t.win_y1 = 0;
  t.win_x2 = detail::kTextColumns - 1;
  t.win_y2 = detail::kTextRows - 1;
  t.cursor_x = t.cursor_y = 0;
  t.text_attr = t.norm_attr;
}

void GotoXY(uint8_t column, uint8_t row) {
  detail::NoteCall(false);
  detail::TextScreen& t = M().text;
  const int x = t.win_x1 + column - 1;
  const int y = t.win_y1 + row - 1;
  if (column < 1 || row < 1 || x > t.win_x2 || y > t.win_y2) return;
  t.cursor_x = x;
  t.cursor_y = y;
}

void TextColor(uint8_t colour) {
  detail::NoteCall(false);
  uint8_t& attr = M().text.text_attr;
  attr = static_cast<uint8_t>((attr & 0x70) | (colour & 0x8F));
}

void WriteChar(char ch) {
  WriteEmpty();
  detail::Put(ch);
}

void WriteString(std::string_view text) {
  WriteEmpty();
  for (char ch : text) detail::Put(ch);
}

void SetBreakCheck(bool on) {
  detail::Keyboard& k = M().keyboard;
  k.break_check = on;
  // A press noted while the check was on and not yet acted on must not
  // vanish: with the check off it reads as code 3, as a later press would.
  if (!on && k.break_noted) {
    k.break_noted = false;
    k.queue.push_back(0x0003);
  }
  detail::RaiseAttention();
}

}  // namespace demolib
