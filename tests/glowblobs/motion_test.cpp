// SPDX-License-Identifier: MIT
// The blobs' motion: the records InitBlob fills, the positions of the first
// frames, and the paths over their whole period.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "glowblobs.h"
#include "model.h"
#include "run.h"

using glowblobs::G;
using testing_support::RunBody;

namespace {

struct Seen {
  blobmodel::Centre frame1[5], frame2[5], eraser176[5];
} g_seen;

}  // namespace

TEST(BlobMotion, InitBlobStoresItsSixValuesAndLeavesTheOtherFields) {
  glowblobs::Blob b;
  std::memset(&b, 0xA5, sizeof b);
  glowblobs::InitBlob(b, -7, 37444, 148, 91, 3, 7);
  EXPECT_EQ(b.Phase, -7);
  EXPECT_EQ(b.Step, 37444);
  EXPECT_EQ(b.RadiusX, 148);
  EXPECT_EQ(b.RadiusY, 91);
  EXPECT_EQ(b.MultX, 3);
  EXPECT_EQ(b.MultY, 7);
  EXPECT_EQ(static_cast<uint32_t>(b.EraserPhase), 0xA5A5A5A5u);
  EXPECT_EQ(b.X, 0xA5A5);
  EXPECT_EQ(b.Y, 0xA5A5);
  EXPECT_EQ(b.EraserX, 0xA5A5);
  EXPECT_EQ(b.EraserY, 0xA5A5);
}

TEST(BlobMotion, FirstFramesAndTheEraserOfFrame176) {
  G = {};
  RunBody({}, [] {
    glowblobs::StartUp();
    for (int f = 1; f <= 176; ++f) {
      glowblobs::RunFrame();
      for (int b = 1; b <= 4; ++b) {
        const auto& B = G.Blobs[b];
        if (f == 1) g_seen.frame1[b] = {B.X, B.Y};
        if (f == 2) g_seen.frame2[b] = {B.X, B.Y};
        if (f == 176) g_seen.eraser176[b] = {B.EraserX, B.EraserY};
      }
    }
  });
  const blobmodel::Centre frame1[5] = {{}, {279, 100}, {259, 100}, {307, 100}, {291, 100}};
  const blobmodel::Centre frame2[5] = {{}, {279, 107}, {259, 103}, {307, 115}, {291, 110}};
  for (int b = 1; b <= 4; ++b) {
    EXPECT_EQ(g_seen.frame1[b], frame1[b]) << "blob " << b;
    EXPECT_EQ(g_seen.frame2[b], frame2[b]) << "blob " << b;
    EXPECT_EQ(g_seen.eraser176[b], frame1[b]) << "blob " << b;
  }
}

// Over the whole period of its position (the phase's low 24 bits come back
// after 2^24 / gcd(Step, 2^24) frames, well past the 32-bit wrap of Phase),
// every centre of blob and eraser keeps its square inside the frame buffer
// and on its own rows, and matches the model; the eraser of frame f stands
// where the blob stood in frame f - 175, also while f - 175 <= 0.
TEST(BlobMotion, PathsStayInsideTheScreenOverTheirWholePeriod) {
  struct Range {
    int x_min, x_max, y_min, y_max;
  };
  const Range expected[5] = {
      {}, {41, 279, 21, 179}, {61, 259, 18, 182}, {13, 307, 10, 190}, {29, 291, 12, 188}};
  G = {};
  RunBody({}, [] { glowblobs::StartUp(); });
  for (int b = 1; b <= 4; ++b) {
    glowblobs::Blob blob = G.Blobs[b];
    const int64_t period = (int64_t{1} << 24) / std::gcd(int64_t{blob.Step}, int64_t{1} << 24);
    Range seen{1000, -1000, 1000, -1000};
    int64_t mismatches = 0, outside = 0;
    for (int64_t f = 1; f <= period + blobmodel::kTrail; ++f) {
      glowblobs::MoveBlob(blob);
      const blobmodel::Centre c{blob.X, blob.Y}, e{blob.EraserX, blob.EraserY};
      for (const auto& p : {c, e})
        if (p.x < 9 || p.x > 310 || p.y < 9 || p.y > 190) ++outside;
      if (c != blobmodel::CentreAt(b, f) || e != blobmodel::CentreAt(b, f - blobmodel::kTrail))
        ++mismatches;
      seen = {std::min(seen.x_min, c.x), std::max(seen.x_max, c.x), std::min(seen.y_min, c.y),
              std::max(seen.y_max, c.y)};
    }
    EXPECT_EQ(outside, 0) << "blob " << b;
    EXPECT_EQ(mismatches, 0) << "blob " << b;
    EXPECT_EQ(seen.x_min, expected[b].x_min) << "blob " << b;
    EXPECT_EQ(seen.x_max, expected[b].x_max) << "blob " << b;
    EXPECT_EQ(seen.y_min, expected[b].y_min) << "blob " << b;
    EXPECT_EQ(seen.y_max, expected[b].y_max) << "blob " << b;
    // The model comes back to the same place after the period.
    EXPECT_EQ(blobmodel::CentreAt(b, 1), blobmodel::CentreAt(b, 1 + period)) << "blob " << b;
  }
}

TEST(BlobMotion, DivisionTruncatesTowardZero) {
  // Radius 120 at base index 0 (cosine 255) and where the cosine is -255.
  glowblobs::Blob b{};
  glowblobs::InitBlob(b, 0, 0, 120, 120, 1, 1);
  uint16_t x = 0, y = 0;
  int i_min = 0;
  for (int i = 0; i < 256; ++i)
    if (demolib::CosTab[static_cast<size_t>(i)] < demolib::CosTab[static_cast<size_t>(i_min)])
      i_min = i;
  ASSERT_EQ(demolib::CosTab[static_cast<size_t>(i_min)], -255);
  glowblobs::PhasePosition(b, i_min << 16, x, y);
  EXPECT_EQ(x, 160 - 119);  // not 160 - 120 as a shift would give
  glowblobs::PhasePosition(b, 0, x, y);
  EXPECT_EQ(x, 160 + 119);
  EXPECT_EQ(y, 100);
  // Only bits 16..23 of the phase count, in two's complement.
  uint16_t x2 = 0, y2 = 0;
  glowblobs::PhasePosition(
      b, static_cast<int32_t>(0xFF000000u | (static_cast<uint32_t>(i_min) << 16) | 0xFFFFu), x2,
      y2);
  glowblobs::PhasePosition(b, i_min << 16, x, y);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
}
