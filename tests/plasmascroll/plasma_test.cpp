// SPDX-License-Identifier: MIT
// PlasmaTab and the plasma pass against the closed form of the field.
#include <gtest/gtest.h>

#include "model.h"
#include "run.h"

using namespace plasmascroll;
using demolib::FrameBuffer;
using testing_support::RunBody;

namespace {

// Checks BuildPlasmaTab and DrawPlasma against the closed form in model. A pass of DrawPlasma
// moves the four phases in G, then writes the plasma colours to the shadow buffer, and to
// FrameBuffer except where a block holds 255. The tests therefore read the phases back after the
// pass and feed those to the model. Fresh has to run before a pass, as it builds the table and
// points G at g_shadow.
std::array<uint8_t, ShadowBytes> g_shadow;

// A fresh state with the table built and the shadow buffer in place.
void Fresh() {
  G = State{};
  BuildPlasmaTab();
  g_shadow.fill(0xEE);
  G.ShadowBuffer = g_shadow.data();
}

}  // namespace

TEST(PlasmaTab, TellingEntriesAndRuns) {
  G = State{};
  BuildPlasmaTab();
  const std::pair<int, int> telling[] = {{0, 63},  {63, 32}, {64, 32},  {118, 1},
                                         {127, 1}, {128, 1}, {191, 32}, {255, 63}};
  for (auto [index, value] : telling) EXPECT_EQ(G.PlasmaTab[index], value) << index;
  // Comparing two truth values checks a run both ways: a missing 63 inside it fails, and so does a
  // stray 63 outside. The run of 63 crosses the index wrap, 245..255 then 0..10, which makes 21
  // entries.
  for (int i = 0; i < 256; ++i) {
    const bool sixty_three = i <= 10 || i >= 245, one = i >= 118 && i <= 137;
    EXPECT_EQ(G.PlasmaTab[i] == 63, sixty_three) << i;
    EXPECT_EQ(G.PlasmaTab[i] == 1, one) << i;
    EXPECT_GE(G.PlasmaTab[i], 1);
    EXPECT_LE(G.PlasmaTab[i], 63);
    EXPECT_EQ(G.PlasmaTab[i], model::Tab(i)) << i;
  }
}

TEST(DrawPlasma, FieldMatchesTheClosedFormIncludingThe255Rule) {
  RunBody({}, [] {
    struct Case {
      int16_t a, b, c, d;
    };
    // Zero, arbitrary, and phases that wrap at 16 bits when moved.
    const Case cases[] = {{0, 0, 0, 0}, {1234, -777, 30001, -5}, {-32768, -32768, 32767, -32768}};
    int sums255 = 0, sums256 = 0;
    for (const Case& start : cases) {
      Fresh();
      G.PhaseA = start.a, G.PhaseB = start.b, G.PhaseC = start.c, G.PhaseD = start.d;
      // The fill must not be 255, or DrawPlasma would keep the old blocks and the comparison below
      // would fail.
      FrameBuffer.fill(0x11);
      DrawPlasma();
      // The cast wraps as the phase does: -32768 - 4 gives 32764, and 32767 + 4 gives -32765.
      EXPECT_EQ(G.PhaseA, static_cast<int16_t>(start.a - 4));
      EXPECT_EQ(G.PhaseC, static_cast<int16_t>(start.c + 4));
      EXPECT_TRUE(G.PhaseB == start.b || G.PhaseB == static_cast<int16_t>(start.b - 1));
      EXPECT_TRUE(G.PhaseD == start.d || G.PhaseD == static_cast<int16_t>(start.d - 1));
      const model::Phases p{G.PhaseA, G.PhaseB, G.PhaseC, G.PhaseD};
      for (int R = 0; R < BlockRows; ++R)
        for (int C = 0; C < BlockColumns; ++C) {
          const int sum = model::PlasmaSum(p, R, C);
          sums255 += sum == 255;
          sums256 += sum == 256;
          const uint8_t colour = model::PlasmaColour(sum);
          ASSERT_EQ(FrameBuffer[R * 80 + C], colour) << "R " << R << " C " << C << " sum " << sum;
          ASSERT_EQ(g_shadow[R * 80 + C], colour) << "R " << R << " C " << C;
        }
      EXPECT_EQ(FrameBuffer[4000], 0x11);  // beyond the block screen
      EXPECT_EQ(g_shadow[4000], 0xEE);
    }
    // The field did reach the two sums around the wrap.
    EXPECT_GT(sums255, 0);
    EXPECT_GT(sums256, 0);
  });
}

TEST(DrawPlasma, FirstFrameTopLeftIs378AndPhaseDrawsGoBThenD) {
  RunBody({}, [] {
    // A seed whose first two draws differ shows which phase takes which.
    uint32_t seed = 1;
    for (;; ++seed) {
      demolib::detail::M().rand_seed = seed;
      const uint16_t r = demolib::Random(2), s = demolib::Random(2);
      // Equal draws, 0 and 0 or 1 and 1, could not tell B from D.
      if (r != s) break;
    }
    demolib::detail::M().rand_seed = seed;
    const int r = demolib::Random(2), s = demolib::Random(2);
    Fresh();
    // Drawing moves the seed on, so it is put back for DrawPlasma to repeat the r and s drawn
    // above.
    demolib::detail::M().rand_seed = seed;
    DrawPlasma();
    EXPECT_EQ(G.PhaseA, -4);
    EXPECT_EQ(G.PhaseC, 4);
    EXPECT_EQ(G.PhaseB, -r);
    EXPECT_EQ(G.PhaseD, -s);
    EXPECT_EQ(FrameBuffer[0], 122);  // every term 63: 378 wraps to 122
    EXPECT_EQ(g_shadow[0], 122);
  });
}

TEST(DrawPlasma, BlocksHolding255KeepItWhileTheShadowGetsThePlasma) {
  RunBody({}, [] {
    Fresh();
    FrameBuffer.fill(0);
    // Both ends of row 0, the first block of the text band (row 42, 42 * 80 = 3360) and the last
    // block of the screen.
    const int kept[] = {0, 79, 3360, 3999};
    for (int offset : kept) FrameBuffer[offset] = 255;
    FrameBuffer[1] = 254;  // any other value is overwritten
    DrawPlasma();
    const model::Phases p{G.PhaseA, G.PhaseB, G.PhaseC, G.PhaseD};
    for (int offset : kept) {
      EXPECT_EQ(FrameBuffer[offset], 255) << offset;
      EXPECT_EQ(g_shadow[offset],
                model::PlasmaColour(model::PlasmaSum(p, offset / 80, offset % 80)));
      // A 255 in the shadow would be copied into the band and then kept by later passes as if it
      // were text.
      EXPECT_NE(g_shadow[offset], 255);
    }
    EXPECT_EQ(FrameBuffer[1], model::PlasmaColour(model::PlasmaSum(p, 0, 1)));
  });
}
