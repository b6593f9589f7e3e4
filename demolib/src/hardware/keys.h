// SPDX-License-Identifier: MIT
// The scan codes of the keys without a character code, as the BIOS reports
// them: such a key reads as 0, then this code. One table for every source
// of keys (the command line, the window, the terminal).
#pragma once
#include <cstdint>

namespace demolib::detail {

enum ScanCode : uint8_t {
  kScanF1 = 59,
  kScanF2,
  kScanF3,
  kScanF4,
  kScanF5,
  kScanF6,
  kScanF7,
  kScanF8,
  kScanF9,
  kScanF10,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

}  // namespace demolib::detail
