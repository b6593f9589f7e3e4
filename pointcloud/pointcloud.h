// SPDX-License-Identifier: MIT
// pointcloud: a cloud of up to 1000 points, turned about three axes, swung
// sideways and in depth, projected in perspective and shaded by depth, that
// morphs between two loaded shapes every 600 frames.
#pragma once
#include <cstddef>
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

// A frame's rotation and projection of a whole set, lane i for point i,
// worked out before the frame's pixels (it depends on none of them). The
// lanes run past MaxPoints to a multiple of 16.
inline constexpr size_t kLanes = (MaxPoints + 1 + 15) / 16 * 16;
struct Projection {
  int16_t ScreenX[kLanes];
  int16_t ScreenY[kLanes];
  uint8_t Colour[kLanes];
};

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
  Projection Projected;  // this frame's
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
// RotatePoint and ProjectPoint for every lane of a set.
void ProjectSet(PointSet Points, uint8_t AngleX, uint8_t AngleY, uint8_t AngleZ, int16_t OffsetX,
                int16_t OffsetY, int16_t OffsetZ, Projection& P);

}  // namespace pointcloud
