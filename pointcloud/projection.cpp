// SPDX-License-Identifier: MIT
// Rotation, projection and depth colour, in 16-bit arithmetic with 8.8
// fixed-point sines. Every intermediate value is cut to 16 bits where the
// original machine's registers would have cut it.
#include <algorithm>
#include <cstddef>

#include "demolib/trig.h"
#include "pointcloud.h"

namespace pointcloud {
namespace {

using demolib::CosTab;
using demolib::SinTab;

// The 16-bit product and sum: only the low 16 bits are kept.
int16_t Mul16(int16_t a, int16_t b) { return static_cast<int16_t>(a * b); }
int16_t Add16(int16_t a, int16_t b) { return static_cast<int16_t>(a + b); }
int16_t Sub16(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }
int16_t Shr8(int16_t a) { return static_cast<int16_t>(a >> 8); }  // arithmetic: floor

// One turn in the plane of two axes: a' = (a c + b s) >> 8, b' = (b c - a s)
// >> 8. About z the pair is (X, Y), about y (Z, X), about x (Y, Z).
void Turn(int16_t& a, int16_t& b, int16_t c, int16_t s) {
  const int16_t a2 = Shr8(Add16(Mul16(a, c), Mul16(b, s)));
  const int16_t b2 = Shr8(Sub16(Mul16(b, c), Mul16(a, s)));
  a = a2;
  b = b2;
}

// Signed 16-bit division truncating toward zero. A quotient that does not
// fit 16 bits saturates, and a divisor of 0 acts as the smallest positive
// one: such a point lies at or behind the eye, and its position then always
// lands far off the screen, so it is stored and erased but never drawn.
//
// Done in single precision, which is exact here and vectorises where the
// integer division does not: a quotient of 16-bit values that is not a whole
// number lies at least 1/|dividend| >= 2^-15 of itself from the nearest one,
// and the rounding of a float division moves it by at most 2^-24 of itself,
// so the truncation never crosses a whole number. A divisor of 0 becomes one
// so small that every dividend but 0 goes past the 16-bit range (no infinity,
// no NaN), and the clamp then gives the saturated quotient; it is added, not
// chosen, as a branch would keep the pass from vectorising.
int16_t Quot16(int16_t dividend, int16_t divisor) {
  const float d = static_cast<float>(divisor) + static_cast<float>(divisor == 0) * 1e-30f;
  const float q = std::clamp(static_cast<float>(dividend) / d, -32768.0f, 32767.0f);
  return static_cast<int16_t>(static_cast<int32_t>(q));
}

}  // namespace

void RotatePoint(int16_t& X, int16_t& Y, int16_t& Z, uint8_t AngleX, uint8_t AngleY,
                 uint8_t AngleZ) {
  if (AngleZ != 0) Turn(X, Y, CosTab[AngleZ], SinTab[AngleZ]);
  if (AngleY != 0) Turn(Z, X, CosTab[AngleY], SinTab[AngleY]);
  if (AngleX != 0) Turn(Y, Z, CosTab[AngleX], SinTab[AngleX]);
}

void ProjectPoint(int16_t X, int16_t Y, int16_t Z, int16_t OffsetX, int16_t OffsetY,
                  int16_t OffsetZ, int16_t& ScreenX, int16_t& ScreenY) {
  const int16_t D = Add16(Add16(OffsetZ, Z), 256);
  const int16_t X256 = static_cast<int16_t>(static_cast<uint16_t>(X) << 8);
  const int16_t Y256 = static_cast<int16_t>(static_cast<uint16_t>(Y) << 8);
  ScreenX = Add16(Add16(OffsetX, 160), Quot16(X256, D));
  ScreenY = Add16(Add16(OffsetY, 100), Quot16(Y256, D));
}

uint8_t DepthColour(int16_t Z, int16_t OffsetZ) {
  const int16_t depth = Add16(Z, OffsetZ);
  return static_cast<uint8_t>(23 - depth / 25);
}

// The same steps as RotatePoint and ProjectPoint, one pass over all lanes
// per step: every lane, used or not, so that the passes have a fixed length
// and the compiler turns each into vector instructions.
void ProjectSet(PointSet Points, uint8_t AngleX, uint8_t AngleY, uint8_t AngleZ, int16_t OffsetX,
                int16_t OffsetY, int16_t OffsetZ, Projection& P) {
  int16_t X[kLanes] = {}, Y[kLanes] = {}, Z[kLanes] = {};
  for (int i = 1; i <= MaxPoints; ++i) {
    X[i] = Points[i].X;
    Y[i] = Points[i].Y;
    Z[i] = Points[i].Z;
  }
  if (AngleZ != 0) {
    const int16_t c = CosTab[AngleZ], s = SinTab[AngleZ];
    for (size_t i = 0; i < kLanes; ++i) Turn(X[i], Y[i], c, s);
  }
  if (AngleY != 0) {
    const int16_t c = CosTab[AngleY], s = SinTab[AngleY];
    for (size_t i = 0; i < kLanes; ++i) Turn(Z[i], X[i], c, s);
  }
  if (AngleX != 0) {
    const int16_t c = CosTab[AngleX], s = SinTab[AngleX];
    for (size_t i = 0; i < kLanes; ++i) Turn(Y[i], Z[i], c, s);
  }
  for (size_t i = 0; i < kLanes; ++i) {
    ProjectPoint(X[i], Y[i], Z[i], OffsetX, OffsetY, OffsetZ, P.ScreenX[i], P.ScreenY[i]);
    P.Colour[i] = DepthColour(Z[i], OffsetZ);
  }
}

}  // namespace pointcloud
