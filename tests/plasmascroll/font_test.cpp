// SPDX-License-Identifier: MIT
// The machine's 8x8 font: code 0 blank, every printable code drawn and
// distinct from every other, set pixels kept off the rightmost column.
#include <gtest/gtest.h>

#include <map>

#include "demolib/vga.h"

using demolib::RomFont;

namespace {

uint64_t Glyph(int code) {
  uint64_t g = 0;
  for (int j = 0; j < 8; ++j) g = g << 8 | RomFont[static_cast<size_t>(code * 8 + j)];
  return g;
}

}  // namespace

TEST(RomFont, BlankCodesAndDistinctPrintableGlyphs) {
  EXPECT_EQ(Glyph(0), 0u);
  EXPECT_EQ(Glyph(' '), 0u);
  std::map<uint64_t, int> seen;
  for (int code = 33; code <= 126; ++code) {
    const uint64_t g = Glyph(code);
    EXPECT_NE(g, 0u) << "code " << code << " is blank";
    auto [it, fresh] = seen.emplace(g, code);
    EXPECT_TRUE(fresh) << "codes " << it->second << " and " << code << " look the same";
    for (int j = 0; j < 8; ++j) EXPECT_EQ(RomFont[code * 8 + j] & 1, 0) << code << " row " << j;
  }
}
