// SPDX-License-Identifier: MIT
// What --version prints.
#pragma once
#include <string>

namespace demolib {

// "NAME (vgademos) VERSION", with the checkout's description when the build
// was configured from one, then the copyright and licence lines.
std::string VersionText(const std::string& program);

}  // namespace demolib
