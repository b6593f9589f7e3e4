// SPDX-License-Identifier: MIT
// The terminal's keyboard: the bytes a terminal sends for keys, turned into
// the BIOS key words the programs read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/options.h"

namespace demolib::terminal {

struct KeyEvent {
  bool ctrl_break = false;  // Ctrl+\ : the terminal's Ctrl-Break
  uint8_t character = 0;    // 0 for a key without one: scan is then its code
  uint8_t scan = 0;
  // Ctrl+C twice within kQuitWindowMs: the terminal's way out (the run
  // ends at once, as closing a window ends it). The first Ctrl+C is a key.
  bool quit = false;
  bool pause = false;  // Ctrl+S : the terminal's Pause key
  // A capture key of the host (Ctrl+F5, Ctrl+F6, Ctrl+Alt+F5 or
  // Ctrl+Shift+F5, where the terminal reports the modifiers), not a key.
  CaptureKey capture = CaptureKey::NoCapture;
  // Shift was held (reported with the arrows), and a timeline key of the
  // host instead of a key: Ctrl+minus (or Ctrl+_) slower, Ctrl+^ (Ctrl+6)
  // faster, Ctrl+] normal speed, and Ctrl+minus, Ctrl+plus, Ctrl+0 where the
  // terminal reports them with their modifiers.
  bool shift = false;
  std::optional<TimelineKey> timeline = std::nullopt;
  bool operator==(const KeyEvent&) const = default;
};

class KeyDecoder {
 public:
  // An Esc on its own is the Esc key once nothing has followed it for this
  // long; what follows sooner is an escape sequence.
  static constexpr int64_t kEscapeTimeoutMs = 50;
  static constexpr int64_t kQuitWindowMs = 1000;

  // Bytes read from the terminal at now_ms (a monotonic clock). Complete
  // keys are appended to out; an unfinished sequence waits for more.
  void Feed(const char* data, size_t size, int64_t now_ms, std::vector<KeyEvent>& out);
  // With no more input at now_ms: an unfinished sequence older than the
  // timeout is given up (a lone Esc becomes the Esc key).
  void Flush(int64_t now_ms, std::vector<KeyEvent>& out);
  bool Waiting() const { return !pending_.empty(); }

 private:
  // Decodes from the start of pending_; returns the bytes used, or 0 when
  // the bytes there do not make a whole key yet.
  size_t DecodeOne(bool timed_out, std::vector<KeyEvent>& out);
  // The key of a Ctrl+C byte at now_: the key, or the quit when it is the
  // second in a row within the window.
  KeyEvent CtrlC();

  std::string pending_;
  int64_t pending_since_ = 0;
  int64_t now_ = 0;
  bool ctrl_c_seen_ = false;  // a Ctrl+C key at ctrl_c_ms_
  int64_t ctrl_c_ms_ = 0;
};

}  // namespace demolib::terminal
