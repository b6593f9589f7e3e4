// SPDX-License-Identifier: MIT
#include "hardware/cp437.h"

namespace demolib::detail {

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // The lead byte carries the top four bits and each later byte six more, so U+2588 becomes E2
    // 96 88.
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t ShownChar(uint8_t code) {
  const char32_t cp = kCodePage437[code];
  // The blanks are put in here, not in the table, so Cp437Code still searches the raw entries.
  return cp == 0 || cp == 0xA0 ? U' ' : cp;
}

int Cp437Code(char32_t cp) {
  // Code 0 is skipped, so it is never the answer; the lowest matching code wins.
  for (int code = 1; code < 256; ++code)
    if (kCodePage437[code] == cp) return code;
  return -1;
}

}  // namespace demolib::detail
