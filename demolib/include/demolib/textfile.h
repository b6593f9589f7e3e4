// SPDX-License-Identifier: MIT
// Text-file input: whole numbers read from a file of the current directory.
// Any failure stops the program through the run-time error stop.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace demolib {

// The bytes read ahead of the scan. A file is read in pieces of this size as
// numbers are asked for, never whole, so a huge file costs nothing beyond
// what is scanned.
struct TextBuffer {
  static constexpr size_t kSize = 16384;
  std::array<uint8_t, kSize> bytes{};
  size_t pos = 0;       // the next byte to scan
  size_t end = 0;       // bytes[0..end) hold what was read last
  uint64_t offset = 0;  // the file position of bytes[0]
  bool at_end = false;  // the file has no more bytes

  uint64_t Position() const { return offset + pos; }
};

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // closes a file still open (a run stopped while reading)

  std::string name;  // as the program asked for it
  int fd = -1;
  bool open = false;
  TextBuffer buffer;
};

// Opens an existing regular file of the current directory, its name matched
// without regard to case (an exact match wins, a regular file before
// anything else). Failure: run-time error 2, 3 or 5; when the file does not
// exist, where_to_find is added to the cause.
void OpenText(TextFile& file, const std::string& name, const std::string& where_to_find = {});

// Skips characters of code 32 or less and reads one whole number: optional
// sign, decimal digits or '$' and hex digits, at most 32 characters. At the
// end of the file or at code 26 it yields 0. Not a number, or beyond 32 bits:
// run-time error 106; a failed read: 100.
int32_t ReadInteger(TextFile& file);

// Skips past the next carriage return and one line feed directly after it.
void NextLine(TextFile& file);

void CloseText(TextFile& file);

}  // namespace demolib
