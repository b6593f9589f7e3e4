// SPDX-License-Identifier: MIT
// The shape morph: per-point differences once per cycle, then the shape of
// each of the first 100 frames in 32-bit arithmetic.
#include "pointcloud.h"

namespace pointcloud {
namespace {

int32_t Difference(int16_t target, int16_t source) {
  return static_cast<int16_t>(target - source);  // 16-bit, then sign-extended
}

int16_t Moved(int16_t source, uint16_t step, int32_t delta) {
  const int32_t p = static_cast<int32_t>(step) * delta;
  const int32_t q = p / 100;  // truncates toward zero
  return static_cast<int16_t>(static_cast<int32_t>(source) + q);
}

}  // namespace

void MorphSetup(PointSet Source, PointSet Target) {
  for (int i = 1; i <= G.PointCount1; ++i) {
    G.DeltaX[i] = Difference(Target[i].X, Source[i].X);
    G.DeltaY[i] = Difference(Target[i].Y, Source[i].Y);
    G.DeltaZ[i] = Difference(Target[i].Z, Source[i].Z);
  }
}

void MorphStep(uint16_t Count, PointSet Source, uint16_t Step) {
  for (int i = 1; i <= Count; ++i) {
    G.MorphPoints[i].X = Moved(Source[i].X, Step, G.DeltaX[i]);
    G.MorphPoints[i].Y = Moved(Source[i].Y, Step, G.DeltaY[i]);
    G.MorphPoints[i].Z = Moved(Source[i].Z, Step, G.DeltaZ[i]);
  }
}

}  // namespace pointcloud
