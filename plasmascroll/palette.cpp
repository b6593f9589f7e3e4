// SPDX-License-Identifier: MIT
// The 255-colour red-blue cycle: built once, turned one place a frame,
// uploaded with the fade level subtracted. Colour 255 lives only in the DAC.
#include "demolib/keyboard.h"
#include "demolib/vga.h"
#include "plasmascroll.h"

namespace plasmascroll {

using namespace demolib;

namespace {

constexpr int CycleColours = 255;  // entries 0..254

void SetTextColour(uint8_t level) {
  PortOut(kDacWriteIndex, TextColour);
  PortOut(kDacData, level);
  PortOut(kDacData, level);
  PortOut(kDacData, level);  // the write index wraps from 255 to 0
}

void UploadComponent(uint8_t component) {
  const int16_t value = static_cast<int16_t>(component - G.FadeLevel);
  PortOut(kDacData, value < 0 ? 0 : static_cast<uint8_t>(value));
}

}  // namespace

void BuildPalette() {
  for (int k = 0; k < CycleColours; ++k) {
    PalEntry& e = G.PalWork[k];
    if (k < 64)
      e = {static_cast<uint8_t>(k), 0, static_cast<uint8_t>(63 - k)};
    else if (k < 128)
      e = {static_cast<uint8_t>(127 - k), 0, static_cast<uint8_t>(k - 64)};
    else if (k < 192)
      e = {static_cast<uint8_t>(k - 128), 0, static_cast<uint8_t>(191 - k)};
    else
      e = {static_cast<uint8_t>(255 - k), 0, static_cast<uint8_t>(k - 192)};
  }
  SetTextColour(63);
}

void RotatePalette() {
  G.PalTemp = G.PalWork[0];
  // Ascending over the overlap, as a forward byte move does it.
  for (int k = 0; k < CycleColours - 1; ++k) G.PalWork[k] = G.PalWork[k + 1];
  G.PalWork[CycleColours - 1] = G.PalTemp;
}

void UpdateFade() {
  const int32_t M = G.FrameCount % 1000;
  if (M > 200 && M < 263) G.FadeLevel = static_cast<int16_t>(M - 200);
  if (M > 400 && M < 463) G.FadeLevel = static_cast<int16_t>(463 - M);
  if (KeyPressed()) {
    G.FadeLevel = static_cast<int16_t>(G.FadeLevel + 1);
    if (G.FadeLevel == 63) G.QuitFlag = true;
    SetTextColour(static_cast<uint8_t>(63 - G.FadeLevel));
  }
}

void UploadPalette() {
  for (int k = 0; k < CycleColours; ++k) {
    UploadComponent(G.PalWork[k].R);
    UploadComponent(G.PalWork[k].G);
    UploadComponent(G.PalWork[k].B);
  }
}

}  // namespace plasmascroll
