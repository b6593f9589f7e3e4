// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "demolib/console.h"
#include "demolib/sound.h"
#include "demolib/vga.h"
#include "machine/machine.h"
#include "run.h"
#include "run/state.h"

using namespace demolib;
using testing_support::RunBody;

namespace {

detail::Picture g_picture;
std::vector<int64_t> g_ticks;
std::vector<uint8_t> g_values;

}  // namespace

TEST(Vga, Mode13hClearsMemoryAndLoadsTheDefaultPalette) {
  RunBody({}, [] {
    FrameBuffer.fill(0xAB);
    SetVideoMode(0x13);
    const auto& dac = detail::M().vga.dac;
    EXPECT_EQ(FrameBuffer[0], 0);
    EXPECT_EQ(FrameBuffer[65535], 0);
    EXPECT_EQ(dac[0], (detail::Rgb6{0, 0, 0}));
    EXPECT_EQ(dac[1], (detail::Rgb6{0, 0, 42}));
    EXPECT_EQ(dac[6], (detail::Rgb6{42, 21, 0}));
    EXPECT_EQ(dac[7], (detail::Rgb6{42, 42, 42}));
    EXPECT_EQ(dac[15], (detail::Rgb6{63, 63, 63}));
    EXPECT_EQ(dac[16], (detail::Rgb6{0, 0, 0}));
    EXPECT_EQ(dac[31], (detail::Rgb6{63, 63, 63}));
    for (int i = 17; i < 32; ++i) {
      EXPECT_GT(dac[i].r, dac[i - 1].r) << i;  // a rising grey ramp
      EXPECT_EQ(dac[i].r, dac[i].g);
      EXPECT_EQ(dac[i].g, dac[i].b);
    }
    for (int i = 248; i < 256; ++i) EXPECT_EQ(dac[i], (detail::Rgb6{0, 0, 0})) << i;
    EXPECT_EQ(dac[32], (detail::Rgb6{0, 0, 63}));
    EXPECT_EQ(dac[40], (detail::Rgb6{63, 0, 0}));
    // Mode 13h's register values, read back through the data ports.
    PortOut(0x3D4, 0x09);
    EXPECT_EQ(PortIn(0x3D5), 0x41);
    PortOut(0x3C4, 0x04);
    EXPECT_EQ(PortIn(0x3C5), 0x0E);
    PortOut(0x3D4, 0x13);
    EXPECT_EQ(PortIn(0x3D5), 0x28);
  });
}

TEST(Vga, DacIndexAutoIncrementsAndWrapsAfter255) {
  RunBody({}, [] {
    SetVideoMode(0x13);
    PortOut(0x3C8, 254);
    for (int i = 0; i < 9; ++i) PortOut(0x3C9, static_cast<uint8_t>(10 + i));
    const auto& dac = detail::M().vga.dac;
    EXPECT_EQ(dac[254], (detail::Rgb6{10, 11, 12}));
    EXPECT_EQ(dac[255], (detail::Rgb6{13, 14, 15}));
    EXPECT_EQ(dac[0], (detail::Rgb6{16, 17, 18}));
    // Components keep 6 bits; reads follow the read index.
    PortOut(0x3C8, 5);
    PortOut(0x3C9, 0xFF);
    PortOut(0x3C9, 0x40);
    PortOut(0x3C9, 63);
    EXPECT_EQ(dac[5], (detail::Rgb6{63, 0, 63}));
    PortOut(0x3C7, 254);
    g_values.clear();
    for (int i = 0; i < 6; ++i) g_values.push_back(PortIn(0x3C9));
  });
  EXPECT_EQ(g_values, (std::vector<uint8_t>{10, 11, 12, 13, 14, 15}));
}

TEST(Vga, AColourChangesOnlyWhenItsBlueIsWrittenAndTheWriteIndexRestartsIt) {
  static std::vector<detail::Rgb6> seen;
  RunBody({}, [] {
    SetVideoMode(0x13);
    const auto& dac = detail::M().vga.dac;
    seen.clear();
    PortOut(kDacWriteIndex, 9);
    PortOut(kDacData, 1);
    PortOut(kDacData, 2);
    seen.push_back(dac[9]);      // still the default colour
    PortOut(kDacWriteIndex, 9);  // drops red and green
    PortOut(kDacData, 3);
    PortOut(kDacData, 4);
    PortOut(kDacData, 5);
    seen.push_back(dac[9]);
    // Reading other ports and a 16-bit output in between leave the latch alone.
    PortOut(kDacData, 6);
    PortOutWord(kCrtcIndex, 0x2813);
    PortOut(kDacReadIndex, 9);
    seen.push_back({PortIn(kDacData), PortIn(kDacData), PortIn(kDacData)});
    PortOut(kDacData, 7);
    PortOut(kDacData, 8);
    seen.push_back(dac[10]);
  });
  EXPECT_EQ(seen, (std::vector<detail::Rgb6>{{21, 21, 63}, {3, 4, 5}, {3, 4, 5}, {6, 7, 8}}));
}

TEST(Vga, WordOutputsSetIndexAndValue) {
  RunBody({}, [] {
    SetVideoMode(0x13);
    PortOutWord(0x3C4, 0x0604);
    PortOutWord(0x3D4, 0xE317);
    const auto& vga = detail::M().vga;
    EXPECT_EQ(vga.seq[4], 0x06);
    EXPECT_EQ(vga.crtc[0x17], 0xE3);
    EXPECT_EQ(PortIn(0x3D5), 0xE3);  // the selected register stays selected
  });
}

TEST(Vga, PutPixelWrapsModulo65536) {
  RunBody({}, [] {
    SetVideoMode(0x13);
    PutPixel(319, 199, 1);
    PutPixel(0, 205, 2);    // 65600 wraps to 64
    PutPixel(65535, 0, 3);  // offset 65535, outside the picture
    PutPixel(static_cast<uint16_t>(-1), static_cast<uint16_t>(-1), 4);  // -321 mod 65536
    EXPECT_EQ(FrameBuffer[63999], 1);
    EXPECT_EQ(FrameBuffer[64], 2);
    EXPECT_EQ(FrameBuffer[65535], 3);
    EXPECT_EQ(FrameBuffer[65536 - 321], 4);
    detail::Scanout(detail::M().vga, detail::M().text, demolib::FrameBuffer, g_picture);
  });
  EXPECT_FALSE(g_picture.text);
  EXPECT_EQ(g_picture.pixels[63999], 1);
  EXPECT_EQ(g_picture.pixels[64], 2);
}

// The unchained register program with byte addressing, 8 scan lines per
// row and an offset of 40 shows each byte as a 4x4 block of the 320x200 picture.
TEST(Vga, ScanoutFollowsTheRegistersIntoAnEightyByFiftyBlockMode) {
  RunBody({}, [] {
    SetVideoMode(0x13);
    PortOutWord(0x3C4, 0x0604);
    PortOutWord(0x3C4, 0x0F02);
    PortOutWord(0x3D4, 0x0014);
    PortOutWord(0x3D4, 0xE317);
    PortOut(0x3D4, 0x09);
    const uint8_t msl = PortIn(0x3D5);
    PortOut(0x3D5, static_cast<uint8_t>((msl & 0xE0) + 7));
    PortOutWord(0x3D4, 0x2813);
    for (int i = 0; i < 4000; ++i) FrameBuffer[i] = static_cast<uint8_t>(i * 7);
    detail::Scanout(detail::M().vga, detail::M().text, demolib::FrameBuffer, g_picture);
  });
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(g_picture.pixels[y * 320 + x], static_cast<uint8_t>((y / 4 * 80 + x / 4) * 7))
          << x << "," << y;
}

TEST(Vga, TheNthRetraceWaitReturnsAtTickN) {
  RunBody({}, [] {
    g_ticks.clear();
    for (int i = 0; i < 3; ++i) {
      WaitRetrace();
      g_ticks.push_back(detail::CurrentTick());
    }
    // A delay of 100 ms spans 7.0086 ticks; the next wait ends the next one.
    Delay(100);
    WaitRetrace();
    g_ticks.push_back(detail::CurrentTick());
    EXPECT_EQ(detail::Now(), 11 * detail::kUnitsPerTick);
    // Just after a retrace's end, status bit 3 is clear.
    EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  });
  EXPECT_EQ(g_ticks, (std::vector<int64_t>{1, 2, 3, 11}));
}

// Mode 13h shows the window's bytes in order; a display start address moves
// the picture through memory (counted in 4-byte units in doubleword mode).
TEST(Vga, Mode13hScanoutShowsTheWindowInOrderFromTheStartAddress) {
  static detail::Picture moved;
  RunBody({}, [] {
    SetVideoMode(0x13);
    for (size_t i = 0; i < FrameBuffer.size(); ++i)
      FrameBuffer[i] = static_cast<uint8_t>(i * 31 + i / 256);
    detail::Scanout(detail::M().vga, detail::M().text, demolib::FrameBuffer, g_picture);
    PortOutWord(0x3D4, 0x500D);  // start address 80: one line of 320 pixels
    detail::Scanout(detail::M().vga, detail::M().text, demolib::FrameBuffer, moved);
  });
  for (size_t i = 0; i < 64000; ++i) {
    ASSERT_EQ(g_picture.pixels[i], static_cast<uint8_t>(i * 31 + i / 256)) << i;
    ASSERT_EQ(moved.pixels[i], static_cast<uint8_t>((i + 320) * 31 + (i + 320) / 256)) << i;
  }
}
