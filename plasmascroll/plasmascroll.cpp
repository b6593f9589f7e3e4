// SPDX-License-Identifier: MIT
// The plasma program: start-up, the frame loop in its fixed order of steps,
// the plasma field, and the ending.
#include "plasmascroll.h"

#include <cstddef>
#include <cstring>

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
  // RunA and RunB start again from their phases in every row, so a column's
  // three terms are the same in all the rows: summed once a frame.
  uint16_t column_sum[BlockColumns];
  uint16_t run_a = static_cast<uint16_t>(G.PhaseA), run_b = static_cast<uint16_t>(G.PhaseB);
  for (int C = 0; C < BlockColumns; ++C) {
    run_a = static_cast<uint16_t>(run_a + 4);
    run_b = static_cast<uint16_t>(run_b + 5);
    column_sum[C] = static_cast<uint16_t>(T(run_b) + T(run_a) + T(static_cast<uint16_t>(C)));
  }
  for (int R = 0; R < BlockRows; ++R) {
    G.RunC = static_cast<uint16_t>(G.RunC + 1);
    G.RunD = static_cast<uint16_t>(G.RunD + 3);
    const uint16_t row_sum =
        static_cast<uint16_t>(T(G.RunD) + T(G.RunC) + T(static_cast<uint16_t>(R)));
    // Each pass over the row has a fixed length and no branch, so that it
    // vectorises (a seek re-runs minutes of frames).
    uint8_t row[BlockColumns];
    for (int C = 0; C < BlockColumns; ++C) {
      const uint16_t V = static_cast<uint16_t>(row_sum + column_sum[C]);
      // 255 is the scroller's text colour: the plasma never draws it.
      row[C] = V == 255 ? 254 : static_cast<uint8_t>(V);
    }
    // A text block keeps its colour until the band pass after the wait.
    uint8_t* const screen = &FrameBuffer[static_cast<size_t>(R * BlockColumns)];
    for (int C = 0; C < BlockColumns; ++C) {
      const uint8_t text = screen[C] == TextColour ? 0xFF : 0x00;  // a mask, not a branch
      screen[C] = static_cast<uint8_t>((screen[C] & text) | (row[C] & ~text));
    }
    std::memcpy(G.ShadowBuffer + R * BlockColumns, row, BlockColumns);
  }
  G.RunA = run_a;
  G.RunB = run_b;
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
