// SPDX-License-Identifier: MIT
// Shots: the picture at a tick written to a PNG or a plain-text file.
#pragma once
#include <string>

#include "hardware/picture.h"

namespace demolib::detail {

// Writes the picture; returns false with a reason when the file cannot be
// written.
bool WriteShot(const Picture& picture, const std::string& path, std::string& error);

// The picture at 4:3 with square pixels, 1600x1200 (see screen43.h): a
// palette PNG in graphics modes, RGB in text mode.
bool WriteShot43(const Picture& picture, const std::string& path, std::string& error);

// The text screen as 25 lines of 80 characters, then 25 lines of 160 hex
// digits (the attribute of each cell).
std::string TextDump(const Picture& picture);

}  // namespace demolib::detail
