// Text-file input: whole numbers read from a file of the current directory.
// Any failure stops the program through the run-time error stop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demolib {

struct TextFile {
  std::string name;            // as the program asked for it
  std::vector<uint8_t> bytes;  // the whole file, read at open
  size_t pos = 0;
  bool open = false;
};

// Opens an existing file of the current directory, its name matched without
// regard to case (an exact match wins). Failure: run-time error 2, 3 or 5;
// when the file does not exist, where_to_find is added to the cause.
void OpenText(TextFile& file, const std::string& name, const std::string& where_to_find = {});

// Skips characters of code 32 or less and reads one whole number: optional
// sign, decimal digits or '$' and hex digits, at most 32 characters. At the
// end of the file or at code 26 it yields 0. Not a number, or beyond 32 bits:
// run-time error 106.
int32_t ReadInteger(TextFile& file);

// Skips past the next carriage return and one line feed directly after it.
void NextLine(TextFile& file);

void CloseText(TextFile& file);

}  // namespace demolib
