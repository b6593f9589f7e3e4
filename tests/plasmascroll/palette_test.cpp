// SPDX-License-Identifier: MIT
// The palette: built, turned, faded and uploaded through the DAC ports.
#include <gtest/gtest.h>

#include "demolib/keyboard.h"
#include "machine/machine.h"
#include "model.h"
#include "run.h"

using namespace plasmascroll;
using demolib::PortOut;
using demolib::detail::M;
using demolib::detail::Rgb6;
using testing_support::RunBody;

namespace {

// Follows the palette from the built gradient in G.PalWork through rotation and fade to the DAC
// registers. PaletteFrame runs those steps in order on the shared state G, and the tests compare
// the result with the closed forms in model. Faded gives the colour expected after a fade level is
// taken off. Each test resets G first, since frame count, fade level and quit flag carry over from
// frame to frame.
Rgb6 Dac(int k) { return M().vga.dac[static_cast<size_t>(k)]; }
// The subtraction is done in int and clamped before narrowing: 1 - 30 gives 0, where a bare cast
// to a byte would give 227.
Rgb6 Faded(PalEntry e, int level) {
  auto f = [level](int v) { return static_cast<uint8_t>(std::max(0, v - level)); };
  return {f(e.R), f(e.G), f(e.B)};
}

// Steps 1 to 4 of a frame.
void PaletteFrame() {
  // The count goes up first because the fade windows depend on the frame number. The fade comes
  // before the upload, so a new level shows in the same frame.
  ++G.FrameCount;
  RotatePalette();
  PortOut(0x3C8, 0);
  UpdateFade();
  UploadPalette();
}

}  // namespace

TEST(BuildPalette, GradientIsAClosedCycleAndOnlyColour255ReachesTheDac) {
  RunBody({}, [] {
    G = State{};
    demolib::SetVideoMode(0x13);
    BuildPalette();
    const std::pair<int, PalEntry> telling[] = {
        {0, {0, 0, 63}},   {63, {63, 0, 0}},  {64, {63, 0, 0}},  {127, {0, 0, 63}},
        {128, {0, 0, 63}}, {191, {63, 0, 0}}, {192, {63, 0, 0}}, {254, {1, 0, 62}}};
    for (auto [k, e] : telling) EXPECT_EQ(G.PalWork[k], e) << k;
    for (int k = 0; k < 255; ++k) {
      // The cycle is 255 entries long, so entry 254, {1, 0, 62}, is followed by entry 0, {0, 0,
      // 63}. Entry 255 stays outside it and is checked on its own.
      const PalEntry a = G.PalWork[k], b = G.PalWork[(k + 1) % 255];
      EXPECT_EQ(a, model::Built(k)) << k;
      EXPECT_EQ(a.G, 0);
      EXPECT_EQ(a.R + a.B, 63) << k;
      EXPECT_LE(std::abs(a.R - b.R), 1) << k;  // no jump, from 254 to 0 neither
    }
    EXPECT_EQ(G.PalWork[255], (PalEntry{0, 0, 0}));
    EXPECT_EQ(Dac(255), (Rgb6{63, 63, 63}));
    for (int k = 0; k < 255; ++k) ASSERT_EQ(Dac(k), demolib::detail::DefaultPalette()[k]) << k;
  });
}

TEST(RotatePalette, ColourKHoldsBuiltEntryKPlusFrame) {
  RunBody({}, [] {
    G = State{};
    BuildPalette();
    PaletteFrame();
    EXPECT_EQ(Dac(0), (Rgb6{1, 0, 62}));    // built entry 1
    EXPECT_EQ(Dac(254), (Rgb6{0, 0, 63}));  // built entry 0
    EXPECT_EQ(Dac(255), (Rgb6{63, 63, 63}));
    for (int f = 2; f <= 600; ++f) {
      PaletteFrame();
      // Frame 255 completes one turn, so colour k is back at entry k; 256 starts the next, and 600
      // is 90 entries into the third. PalWork must match the unfaded gradient, as only the
      // uploaded copy is dimmed.
      if (f == 255 || f == 256 || f == 600)
        for (int k = 0; k < 255; ++k) {
          ASSERT_EQ(G.PalWork[k], model::Built((k + f) % 255)) << "frame " << f << " colour " << k;
          ASSERT_EQ(Dac(k), Faded(model::Built((k + f) % 255), G.FadeLevel)) << f << " " << k;
        }
    }
    EXPECT_EQ(G.PalWork[255], (PalEntry{0, 0, 0}));
    EXPECT_EQ(Dac(255), (Rgb6{63, 63, 63}));  // the periodic fades leave it white
  });
}

TEST(UpdateFade, PeriodicWindowsAndTheLevelHeldAtOneAfterTheFirstCycle) {
  RunBody({}, [] {
    G = State{};
    const std::vector<int> expected = model::FadeLevels(2300, 0);
    // The pairs sit on the edges of the windows 201..262 and 401..462 of each 1000 frames. Outside
    // them the level holds, so the fade-down's last value, 463 - 462 = 1, lasts until frame 1201
    // sets it to 1 again.
    const std::pair<int, int> telling[] = {{1, 0},     {200, 0},  {201, 1},  {230, 30}, {262, 62},
                                           {263, 62},  {400, 62}, {401, 62}, {402, 61}, {462, 1},
                                           {463, 1},   {999, 1},  {1000, 1}, {1200, 1}, {1201, 1},
                                           {1262, 62}, {1462, 1}, {2000, 1}, {2201, 1}};
    for (int f = 1; f <= 2300; ++f) {
      G.FrameCount = f;
      UpdateFade();
      ASSERT_EQ(G.FadeLevel, expected[static_cast<size_t>(f)]) << "frame " << f;
      for (auto [frame, level] : telling)
        if (frame == f) {
          EXPECT_EQ(G.FadeLevel, level) << "frame " << f;
        }
    }
    EXPECT_FALSE(G.QuitFlag);
  });
}

TEST(UploadPalette, SubtractsTheLevelAndClampsAtZero) {
  RunBody({}, [] {
    G = State{};
    BuildPalette();
    // Each upload starts from the undimmed PalWork, so levels do not add up. That is why level 1
    // after level 63 brings entry 0 back as {0, 0, 62}.
    for (int level : {1, 30, 62, 63}) {
      G.FadeLevel = static_cast<int16_t>(level);
      PortOut(0x3C8, 0);
      UploadPalette();
      for (int k = 0; k < 255; ++k)
        ASSERT_EQ(Dac(k), Faded(model::Built(k), level)) << level << " " << k;
      EXPECT_EQ(Dac(255), (Rgb6{63, 63, 63}));  // not written by the upload
    }
    G.FadeLevel = 1;
    PortOut(0x3C8, 0);
    UploadPalette();
    EXPECT_EQ(Dac(0), (Rgb6{0, 0, 62}));  // 63 -> 62, 0 stays 0
    EXPECT_EQ(Dac(63), (Rgb6{62, 0, 0}));
  });
}

namespace {

// The body passed to RunBody captures nothing, so the case's start frame and the resulting quit
// frame travel through these variables.
int g_key_from;
std::vector<int> g_quit_frames;

}  // namespace

// Frames from the first with a key pending to the one that sets QuitFlag.
TEST(UpdateFade, KeyDrivenFadeOutLength) {
  // Each pair is the first frame with a key pending and the number of frames to the quit, both
  // ends counted. From 600 the held level 1 becomes 2 at once and reaches 63 at frame 661, which
  // makes 62 frames.
  const std::pair<int, int> cases[] = {
      {139, 124},                     // climbs to 62 by 200, set back to 2 at 201, 63 at 262
      {402, 122},                     // stalls through the fade-up window, quits at 523
      {300, 1},                       // dark hold: the level stands at 62
      {262, 1},   {401, 1}, {1, 63},  // from level 0
      {600, 62},                      // from the held level 1
      {201, 62},                      // rides the fade-down window
      {463, 62}};
  for (auto [from, frames] : cases) {
    g_key_from = from;
    RunBody({}, [] {
      G = State{};
      BuildPalette();
      for (int f = 1; f <= 3000 && !G.QuitFlag; ++f) {
        // Queued before the frame's steps, the key already counts in frame f itself, which is why
        // a start at level 62 quits after one frame.
        if (f == g_key_from) demolib::detail::QueueKey('a', 0x1E);
        PaletteFrame();
        // While the key drives the fade, colour 255 dims with it and the
        // upload still starts at colour 0.
        const int level = G.FadeLevel;
        if (f >= g_key_from) {
          ASSERT_EQ(Dac(255),
                    (Rgb6{uint8_t(63 - level), uint8_t(63 - level), uint8_t(63 - level)}));
          ASSERT_EQ(Dac(0), Faded(model::Built(f % 255), level)) << f;
          ASSERT_EQ(Dac(254), Faded(model::Built((254 + f) % 255), level)) << f;
        }
        if (G.QuitFlag) g_quit_frames.push_back(f);
      }
      EXPECT_TRUE(demolib::KeyPressed());  // the key is never read here
    });
    // A failed ASSERT inside the body leaves only the body, so the list may still be empty here,
    // and back() needs an element.
    ASSERT_FALSE(g_quit_frames.empty()) << from;
    EXPECT_EQ(g_quit_frames.back() - from + 1, frames) << "key first pending at frame " << from;
    // The model's list begins with an entry for frame 0 and stops at the quitting frame, so its
    // size less one is that frame's number.
    const std::vector<int> levels = model::FadeLevels(3000, from);
    EXPECT_EQ(static_cast<int>(levels.size()) - 1, g_quit_frames.back()) << from;
    // Emptied for the next case; otherwise an old quit frame would hide a run that never quits.
    g_quit_frames.clear();
  }
}

// With a key pending from frame 1 the level equals the frame number and reaches 63 at frame 63. No
// component exceeds 63, so the upload of that same frame turns colours 0..254 black, and the
// key-driven fade takes 255 down with them.
TEST(UpdateFade, QuitFrameIsBlackThroughout) {
  RunBody({}, [] {
    G = State{};
    BuildPalette();
    demolib::detail::QueueKey('a', 0x1E);
    while (!G.QuitFlag) PaletteFrame();
    for (int k = 0; k < 256; ++k) ASSERT_EQ(Dac(k), (Rgb6{0, 0, 0})) << k;
  });
}
