// SPDX-License-Identifier: MIT
// The block mode's register program and the picture the VGA derives from it.
#include <gtest/gtest.h>

#include "model.h"
#include "run.h"

using namespace plasmascroll;
using demolib::FrameBuffer;
using demolib::PortIn;
using demolib::PortOut;
using testing_support::RunBody;

TEST(SetBlockMode, ProgramsTheRegistersAndClearsMemory) {
  RunBody({}, [] {
    FrameBuffer.fill(0xAB);
    SetBlockMode();
    auto reg = [](uint16_t index_port, uint8_t index) {
      PortOut(index_port, index);
      return PortIn(static_cast<uint16_t>(index_port + 1));
    };
    EXPECT_EQ(reg(0x3C4, 0x04), 0x06);  // chain-4 off
    EXPECT_EQ(reg(0x3C4, 0x02), 0x0F);
    EXPECT_EQ(reg(0x3D4, 0x14), 0x00);
    EXPECT_EQ(reg(0x3D4, 0x17), 0xE3);
    EXPECT_EQ(reg(0x3D4, 0x09), 0x47);  // mode 13h's 41h with the field set to 7
    EXPECT_EQ(reg(0x3D4, 0x13), 0x28);
    EXPECT_EQ(demolib::detail::M().vga.mode, 0x13);
    for (int offset = 0; offset < 65536; ++offset) ASSERT_EQ(FrameBuffer[offset], 0) << offset;
    // The palette is still the one mode 13h loaded.
    EXPECT_EQ(demolib::detail::M().vga.dac, demolib::detail::DefaultPalette());
  });
}

TEST(SetBlockMode, ScanoutShows80x50BlocksOf4x4Pixels) {
  RunBody({}, [] {
    SetBlockMode();
    for (int offset = 0; offset < 65536; ++offset)
      FrameBuffer[offset] =
          static_cast<uint8_t>(offset < BlockCount ? offset * 7 + offset / 80 : 0xCC);
    // The last byte written is what a read returns.
    FrameBuffer[80] = 42;
    EXPECT_EQ(FrameBuffer[80], 42);
    auto picture = std::make_unique<demolib::detail::Picture>();
    demolib::detail::Scanout(demolib::detail::M().vga, demolib::detail::M().text,
                             demolib::FrameBuffer, *picture);
    ASSERT_FALSE(picture->text);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(picture->pixels[static_cast<size_t>(y * 320 + x)],
                  FrameBuffer[(y / 4) * 80 + x / 4])
            << "x " << x << " y " << y;
    // The corners: offset 0 top left, 79 top right, 80 row 1, 3999 bottom right.
    EXPECT_EQ(picture->pixels[0], FrameBuffer[0]);
    EXPECT_EQ(picture->pixels[316], FrameBuffer[79]);
    EXPECT_EQ(picture->pixels[4 * 320], 42);
    EXPECT_EQ(picture->pixels[63999], FrameBuffer[3999]);
  });
}
