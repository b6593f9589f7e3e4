// SPDX-License-Identifier: MIT
// Code page 437, the characters of the text screen, and UTF-8, as host
// terminals and text input spell them.
#pragma once
#include <cstdint>
#include <string>

namespace demolib::detail {

// The Unicode character each code 0..255 shows (generated with the font).
extern const uint16_t kCodePage437[256];

// The character a text cell of this code shows, written out: code 0 and the
// no-break space of 255 are plain blanks.
char32_t ShownChar(uint8_t code);

void AppendUtf8(char32_t cp, std::string& out);

// The code 1..255 that shows the character cp, or -1 when none does.
int Cp437Code(char32_t cp);

}  // namespace demolib::detail
