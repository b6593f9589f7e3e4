// SPDX-License-Identifier: MIT
// The blob stamps: a 19x19 square added to or subtracted from the frame
// buffer, one read-modify-write per pixel.
#include "glowblobs.h"

#include "demolib/vga.h"

namespace glowblobs {

using demolib::FrameBuffer;

namespace {

constexpr int kHalf = 9;  // the square spans centre - 9 .. centre + 9

// The byte offset as the 16-bit segment offset forms it: a centre off the
// paths wraps within the 64 KiB window instead of leaving it.
uint16_t Offset(uint16_t X, uint16_t Y, int dx, int dy) {
  return static_cast<uint16_t>(X + (Y + dy) * 320 + dx);
}

}  // namespace

void AddStamp(uint16_t X, uint16_t Y, uint8_t Amount) {
  for (int dy = -kHalf; dy <= kHalf; ++dy)
    for (int dx = -kHalf; dx <= kHalf; ++dx) {
      uint8_t& v = FrameBuffer[Offset(X, Y, dx, dy)];
      v = static_cast<uint8_t>(v + Amount);
    }
}

void SubStamp(uint16_t X, uint16_t Y, uint8_t Amount) {
  for (int dy = -kHalf; dy <= kHalf; ++dy)
    for (int dx = -kHalf; dx <= kHalf; ++dx) {
      uint8_t& v = FrameBuffer[Offset(X, Y, dx, dy)];
      v = v < Amount ? 0 : static_cast<uint8_t>(v - Amount);
    }
}

}  // namespace glowblobs
