// What --version prints.
#pragma once
#include <string>

namespace demolib {

// "NAME (vgademos) VERSION", with the checkout's description when the build
// was configured from one.
std::string VersionText(const std::string& program);

}  // namespace demolib
