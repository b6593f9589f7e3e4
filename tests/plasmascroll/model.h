// SPDX-License-Identifier: MIT
// An independent model of plasmascroll's rules, written from their closed
// forms: the plasma sum per block, the built palette entry, the fade level
// frame by frame, the scroll position and the bitmap's column mapping as
// "which position and which bit supply column c".
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "demolib/random.h"
#include "demolib/trig.h"
#include "demolib/vga.h"
#include "machine/machine.h"
#include "plasmascroll.h"

namespace model {

inline int Tab(int index) { return 32 + demolib::CosTab[static_cast<size_t>(index & 0xFF)] / 8; }

struct Phases {
  int16_t A = 0, B = 0, C = 0, D = 0;
};

// The six-term sum of block (R, C) for the phases as moved in that frame.
inline int PlasmaSum(const Phases& p, int R, int C) {
  return Tab(p.C + R + 1) + Tab(p.D + 3 * R + 3) + Tab(p.A + 4 * C + 4) + Tab(p.B + 5 * C + 5) +
         Tab(R) + Tab(C);
}

inline uint8_t PlasmaColour(int sum) { return sum == 255 ? 254 : static_cast<uint8_t>(sum & 0xFF); }

// The phases of frames 1..frames for a seed: two draws below 2 a frame,
// the first for B, the second for D.
inline std::vector<Phases> PhasesForSeed(uint32_t seed, int frames) {
  demolib::detail::M().rand_seed = seed;
  std::vector<Phases> out(static_cast<size_t>(frames) + 1);
  Phases p;
  for (int f = 1; f <= frames; ++f) {
    p.A = static_cast<int16_t>(p.A - 4);
    p.C = static_cast<int16_t>(p.C + 4);
    p.B = static_cast<int16_t>(p.B - demolib::Random(2));
    p.D = static_cast<int16_t>(p.D - demolib::Random(2));
    out[static_cast<size_t>(f)] = p;
  }
  return out;
}

// Built palette entry k (0..254).
inline plasmascroll::PalEntry Built(int k) {
  auto e = [](int r, int b) { return plasmascroll::PalEntry{uint8_t(r), 0, uint8_t(b)}; };
  if (k < 64) return e(k, 63 - k);
  if (k < 128) return e(127 - k, k - 64);
  if (k < 192) return e(k - 128, 191 - k);
  return e(255 - k, k - 192);
}

// The fade level frame by frame, a key pending from frame key_from (0: none).
// Entry f is the level of frame f; the list ends with the frame that quits.
inline std::vector<int> FadeLevels(int frames, int key_from) {
  std::vector<int> level{0};
  int l = 0;
  for (int f = 1; f <= frames; ++f) {
    const int m = f % 1000;
    if (m > 200 && m < 263) l = m - 200;
    if (m > 400 && m < 463) l = 463 - m;
    if (key_from > 0 && f >= key_from) ++l;
    level.push_back(l);
    if (l == 63) break;
  }
  return level;
}

inline int ScrollPosAt(int frame) {
  int pos = 0;
  for (int f = 1; f <= frame; ++f) {
    if (f % 2 == 1) ++pos;
    if (pos == 1872) pos = 8;
  }
  return pos;
}

// Bitmap column c, row j: position p supplies bits 7..1 to columns
// 8p-7 .. 8p-1 and bit 0 to column 8p-8.
inline bool BitmapPixel(int c, int j) {
  const int p = c % 8 == 0 ? c / 8 + 1 : (c + 7) / 8;
  const int bit = c % 8 == 0 ? 0 : 7 - (c - (8 * p - 7));
  const uint8_t glyph_row = demolib::RomFont[plasmascroll::ScrollText[static_cast<size_t>(p)] * 8u +
                                             static_cast<size_t>(j)];
  return (glyph_row >> bit & 1) != 0;
}

}  // namespace model
