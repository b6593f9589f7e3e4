// SPDX-License-Identifier: MIT
// glowblobs: four 19x19 squares on Lissajous paths that add to the pixels
// under them, each followed 175 frames behind by an eraser that subtracts
// the same amount, so every blob drags a glowing trail of fixed length.
#pragma once
#include <cstdint>

namespace glowblobs {

struct Blob {
  int32_t EraserPhase;  // Phase - TrailFrames * Step, recomputed every frame
  int32_t Phase;        // 16.16: bits 16..23 are the base table index
  uint16_t X;
  uint16_t Y;
  uint16_t EraserX;
  uint16_t EraserY;
  int32_t Step;  // added to Phase every frame
  uint16_t RadiusX;
  uint16_t RadiusY;
  uint8_t MultX;
  uint8_t MultY;
};

inline constexpr int BlobCount = 4;
// The eraser's delay in frames, and the frames that follow the key frame.
inline constexpr int32_t TrailFrames = 175;

// The program-wide state, zero at start. Blobs are numbered 1..BlobCount
// (entry 0 is unused); blob b stamps with the amount 3 * b.
struct State {
  Blob Blobs[BlobCount + 1];
  int32_t FrameCount;
  int32_t KeyFrame;
  bool Stopping;
};
extern State G;

// The program.
void Main();
void StartUp();
// One frame: key test, motion, retrace wait, stamps. True when the loop ends.
bool RunFrame();
void Ending();

// Blob motion.
void InitBlob(Blob& B, int32_t Phase, int32_t Step, uint16_t RadiusX, uint16_t RadiusY,
              uint8_t MultX, uint8_t MultY);
// The centre that a phase gives with B's radii and multipliers.
void PhasePosition(const Blob& B, int32_t Phase, uint16_t& X, uint16_t& Y);
void MoveBlob(Blob& B);

// Stamps of the 19x19 square centred on (X, Y). Neither clips: the caller
// keeps the centre within columns 9..310 and rows 9..190.
void AddStamp(uint16_t X, uint16_t Y, uint8_t Amount);  // wraps modulo 256
void SubStamp(uint16_t X, uint16_t Y, uint8_t Amount);  // clamps at 0

// The six colour ramps in registers 1..254.
void SetBlobPalette();

}  // namespace glowblobs
