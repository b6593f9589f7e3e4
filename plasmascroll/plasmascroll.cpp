// SPDX-License-Identifier: MIT
// The plasma program: start-up, the frame loop in its fixed order of steps,
// the plasma field, and the ending.
#include "plasmascroll.h"

#include "demolib/console.h"
#include "demolib/heap.h"
#include "demolib/keyboard.h"
#include "demolib/random.h"
#include "demolib/runtime.h"
#include "demolib/trig.h"
#include "demolib/vga.h"
#include "demolib/writer.h"

namespace plasmascroll {

State G{};

using namespace demolib;

namespace {

// The table entry at the low 8 bits of a running value.
inline uint8_t T(uint16_t x) { return G.PlasmaTab[x & 0xFF]; }

}  // namespace

void BuildPlasmaTab() {
  // The division truncates toward zero, so -249 / 8 gives -31 and entry 1.
  for (int i = 0; i < 256; ++i) G.PlasmaTab[i] = static_cast<uint8_t>(32 + CosTab[i] / 8);
}

void DrawPlasma() {
  G.PhaseA = static_cast<int16_t>(G.PhaseA - 4);
  G.PhaseC = static_cast<int16_t>(G.PhaseC + 4);
  const uint16_t r = Random(2);
  G.PhaseB = static_cast<int16_t>(G.PhaseB - r);
  const uint16_t s = Random(2);
  G.PhaseD = static_cast<int16_t>(G.PhaseD - s);

  G.RunC = static_cast<uint16_t>(G.PhaseC);
  G.RunD = static_cast<uint16_t>(G.PhaseD);
  for (int R = 0; R < BlockRows; ++R) {
    G.RunA = static_cast<uint16_t>(G.PhaseA);
    G.RunB = static_cast<uint16_t>(G.PhaseB);
    G.RunC = static_cast<uint16_t>(G.RunC + 1);
    G.RunD = static_cast<uint16_t>(G.RunD + 3);
    // The row's running values and its table entries in locals: the byte
    // stores below may alias the state record, which would otherwise be
    // reloaded for every block (a seek re-runs minutes of frames).
    uint16_t run_a = G.RunA, run_b = G.RunB;
    const uint8_t* const tab = G.PlasmaTab.data();
    uint8_t* const shadow = G.ShadowBuffer;
    const uint16_t row_sum =
        static_cast<uint16_t>(T(G.RunD) + T(G.RunC) + T(static_cast<uint16_t>(R)));
    for (int C = 0; C < BlockColumns; ++C) {
      run_a = static_cast<uint16_t>(run_a + 4);
      run_b = static_cast<uint16_t>(run_b + 5);
      uint16_t V = static_cast<uint16_t>(row_sum + tab[run_b & 0xFF] + tab[run_a & 0xFF] +
                                         tab[C & 0xFF]);
      // 255 is the scroller's text colour: the plasma never draws it.
      if (V == 255) V = 254;
      const uint8_t colour = static_cast<uint8_t>(V);
      const int offset = R * BlockColumns + C;
      // A text block keeps its colour until the band pass after the wait.
      if (FrameBuffer[offset] != TextColour) FrameBuffer[offset] = colour;
      shadow[offset] = colour;
    }
    G.RunA = run_a;
    G.RunB = run_b;
  }
}

void StartUp() {
  BuildPlasmaTab();
  G.QuitFlag = false;
  SetBlockMode();
  BuildScrollBitmap();
  BuildPalette();
  Randomize();
  G.ShadowBuffer = static_cast<uint8_t*>(Allocate(ShadowBytes));
  G.FrameCount = 0;
  G.FadeLevel = 0;
}

void FrameLoop() {
  do {
    G.FrameCount = static_cast<int32_t>(static_cast<uint32_t>(G.FrameCount) + 1u);
    RotatePalette();
    PortOut(kDacWriteIndex, 0);
    UpdateFade();
    UploadPalette();
    DrawPlasma();
    WaitRetrace();
    ScrollStep();
    DrawScrollBand();
  } while (!G.QuitFlag);
}

void Ending() {
  ReadKey();  // the key whose pending state drove the fade-out
  TextMode();
  PlasmascrollEndScreen();
  ExitProgram(0);
}

void Main() {
  SetBreakCheck(false);
  StartUp();
  FrameLoop();
  Ending();
}

}  // namespace plasmascroll
