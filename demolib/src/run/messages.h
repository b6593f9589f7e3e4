// SPDX-License-Identifier: MIT
// Messages on standard error, each a line prefixed with the program's name.
#pragma once
#include <string>

namespace demolib::detail {

void SetProgramName(const std::string& name);
const std::string& ProgramName();
void Complain(const std::string& line);

}  // namespace demolib::detail
