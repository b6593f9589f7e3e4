// SPDX-License-Identifier: MIT
#include "run/messages.h"

#include <cstdio>
#include <iostream>

namespace demolib::detail {
namespace {

std::string& Name() {
  static std::string name = "demo";
  return name;
}

}  // namespace

void SetProgramName(const std::string& name) { Name() = name; }

const std::string& ProgramName() { return Name(); }

void Complain(const std::string& line) {
  // Flushes standard output first, so that text still buffered there comes out ahead of the
  // message when both streams go to the same terminal or file.
  std::fflush(stdout);
  std::cerr << Name() << ": " << line << std::endl;
}

}  // namespace demolib::detail
