// SPDX-License-Identifier: MIT
// The token and line rules of text-file input, over a TextBuffer filled from
// any byte source. They report what went wrong instead of stopping the run,
// so that they stand alone (the service in textfile.cpp turns a fault into
// the run-time error stop; the fuzz targets check the rules directly).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "demolib/textfile.h"

namespace demolib::detail {

// Reads up to size bytes into into; returns the count, 0 at the end, or -1
// with the reason in errno.
struct ByteSource {
  ssize_t (*read)(void* context, uint8_t* into, size_t size);
  void* context;
};

enum class ScanFault : uint8_t { kNone, kBadNumber, kReadFailed };

struct ScanResult {
  ScanFault fault = ScanFault::kNone;
  int32_t value = 0;
  std::string token;  // the offending token (kBadNumber)
  int error = 0;      // errno (kReadFailed)
};

// Skips characters of code 32 or less and reads a token of up to 32
// characters above 32 as a whole number. At the end or at code 26: 0.
ScanResult ScanInteger(TextBuffer& buffer, ByteSource source);

// Skips past the next carriage return and one line feed directly after it;
// stops at code 26 and at the end.
ScanResult SkipLine(TextBuffer& buffer, ByteSource source);

// The token as it may be shown on a terminal: bytes outside printable ASCII,
// and the backslash, written as \xHH.
std::string EscapeToken(const std::string& token);

}  // namespace demolib::detail
