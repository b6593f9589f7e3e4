// SPDX-License-Identifier: MIT
#include "run/version.h"

#include "version_info.h"  // generated when the build is configured

namespace demolib {

std::string VersionText(const std::string& program) {
  std::string text = program + " (" DEMOS_PACKAGE ") " DEMOS_VERSION;
  const std::string described = DEMOS_GIT_DESCRIBE;
  if (!described.empty()) text += " (git " + described + ")";
  return text + "\n" DEMOS_LICENCE "\n";
}

}  // namespace demolib
