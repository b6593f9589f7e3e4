// SPDX-License-Identifier: MIT
// Rotation, projection and depth colour, in 16-bit arithmetic with 8.8
// fixed-point sines. Every intermediate value is cut to 16 bits where the
// original machine's registers would have cut it.
#include <limits>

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

// Signed 16-bit division truncating toward zero. A quotient that does not
// fit 16 bits saturates, and a divisor of 0 acts as the smallest positive
// one: such a point lies at or behind the eye, and its position then always
// lands far off the screen, so it is stored and erased but never drawn.
int16_t Quot16(int16_t dividend, int16_t divisor) {
  if (divisor == 0) {
    if (dividend == 0) return 0;
    return dividend > 0 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min();
  }
  const int32_t q = static_cast<int32_t>(dividend) / divisor;
  if (q > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(q);
}

}  // namespace

void RotatePoint(int16_t& X, int16_t& Y, int16_t& Z, uint8_t AngleX, uint8_t AngleY,
                 uint8_t AngleZ) {
  if (AngleZ != 0) {  // about the z axis
    const int16_t c = CosTab[AngleZ], s = SinTab[AngleZ];
    const int16_t x = Shr8(Add16(Mul16(X, c), Mul16(Y, s)));
    const int16_t y = Shr8(Sub16(Mul16(Y, c), Mul16(X, s)));
    X = x;
    Y = y;
  }
  if (AngleY != 0) {  // about the y axis
    const int16_t c = CosTab[AngleY], s = SinTab[AngleY];
    const int16_t x = Shr8(Sub16(Mul16(X, c), Mul16(Z, s)));
    const int16_t z = Shr8(Add16(Mul16(Z, c), Mul16(X, s)));
    X = x;
    Z = z;
  }
  if (AngleX != 0) {  // about the x axis
    const int16_t c = CosTab[AngleX], s = SinTab[AngleX];
    const int16_t y = Shr8(Add16(Mul16(Y, c), Mul16(Z, s)));
    const int16_t z = Shr8(Sub16(Mul16(Z, c), Mul16(Y, s)));
    Y = y;
    Z = z;
  }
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

}  // namespace pointcloud
