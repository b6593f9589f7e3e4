// SPDX-License-Identifier: MIT
// pointcloud: a cloud of up to 1000 points, turned about three axes, swung
// sideways and in depth, projected in perspective and shaded by depth, that
// morphs between two loaded shapes every 600 frames.
#pragma once
#include <cstdint>

namespace pointcloud {

struct PointRec {
  int16_t X;
  int16_t Y;
  int16_t Z;
  int16_t ScreenX;  // the last screen position of this point index
  int16_t ScreenY;
};

inline constexpr int MaxPoints = 1000;

// A point set, numbered 1..MaxPoints (entry 0 is unused).
using PointSet = PointRec*;

// The program-wide state, zero at start.
struct State {
  PointSet Points1;
  PointSet Points2;
  PointSet MorphPoints;
  uint16_t PointCount1;
  uint16_t PointCount2;
  int32_t FrameCount;
  uint8_t AngleX, AngleY, AngleZ;
  int16_t OffsetX, OffsetY, OffsetZ;
  uint8_t ShownSet;
  int32_t CycleFrame;
  int32_t DeltaX[MaxPoints + 1];
  int32_t DeltaY[MaxPoints + 1];
  int32_t DeltaZ[MaxPoints + 1];
};
extern State G;

// The program.
void Main();
void StartUp();
void LoadPoints();
void FrameLoop();
void Ending();

// Shape morph.
void MorphSetup(PointSet Source, PointSet Target);
void MorphStep(uint16_t Count, PointSet Source, uint16_t Step);

// Rotation, projection and depth colour.
void RotatePoint(int16_t& X, int16_t& Y, int16_t& Z, uint8_t AngleX, uint8_t AngleY,
                 uint8_t AngleZ);
void ProjectPoint(int16_t X, int16_t Y, int16_t Z, int16_t OffsetX, int16_t OffsetY,
                  int16_t OffsetZ, int16_t& ScreenX, int16_t& ScreenY);
uint8_t DepthColour(int16_t Z, int16_t OffsetZ);

}  // namespace pointcloud
