// SPDX-License-Identifier: MIT
// The terminal's modes while the terminal display runs, and their
// restoration on every way out of the program: the normal end, a fatal
// signal, std::terminate, exit() and a sanitizer's stop.
#pragma once
#include <string>

namespace demolib::terminal {

struct TtyOptions {
  // Also delete kitty images on the way out.
  bool kitty_images = false;
};

// Raw input without echo or signal keys, the alternate screen, the cursor
// hidden, and standard error held back while it is the same terminal (its
// lines would land in the picture) to be shown after the restoration.
// Returns false with why when the terminal cannot be set up.
bool EnterTty(const TtyOptions& options, std::string& why);

// Whether the modes are in force (false once anything restored them).
bool TtyActive();

// Whether standard error is held back now, to be shown on the terminal by
// LeaveTty.
bool StderrHeldBack();

// Restores the terminal: colours, cursor, the normal screen, the saved
// modes, then shows what standard error held back. Safe to call more than
// once and from any of the exit paths.
void LeaveTty();

// Writes all of data to standard output, waiting as needed; false when the
// terminal is gone.
bool WriteAll(const char* data, size_t size);
inline bool WriteAll(const std::string& s) { return WriteAll(s.data(), s.size()); }

}  // namespace demolib::terminal
