// SPDX-License-Identifier: MIT
// The point-cloud program: start-up, the point files, the frame loop with
// its 600-frame timeline, and the ending.
#include "pointcloud.h"

#include <iostream>
#include <string>

#include "demolib/console.h"
#include "demolib/heap.h"
#include "demolib/keyboard.h"
#include "demolib/runtime.h"
#include "demolib/textfile.h"
#include "demolib/trig.h"
#include "demolib/vga.h"
#include "demolib/writer.h"

namespace pointcloud {

State G{};

namespace {

using namespace demolib;

PointSet AllocateSet() { return AllocateArray<PointRec>(MaxPoints + 1); }

// The count keeps the low 16 bits of what the file gives; above 1000 it
// would run past the sets, so only the first 1000 points are read. When the
// count used is not what the file says, the user is told both.
uint16_t ReadCount(TextFile& file) {
  const int32_t given = ReadInteger(file);
  uint16_t count = static_cast<uint16_t>(given);
  if (count > MaxPoints) count = MaxPoints;
  if (given != count)
    std::cerr << "pointcloud: " << file.name << " gives " << given << " points; reading the first "
              << count << std::endl;
  return count;
}

void ReadPoint(TextFile& file, PointRec& point) {
  point.X = static_cast<int16_t>(ReadInteger(file));
  point.Y = static_cast<int16_t>(ReadInteger(file));
  point.Z = static_cast<int16_t>(ReadInteger(file));
}

// The per-point step: erase the old pixel, store the new position, draw it.
void DrawPoint(int i, const Projection& P) {
  WriteEmpty();  // acts on a pending Ctrl-Break
  PointRec& stored = G.Points1[i];
  PutPixel(static_cast<uint16_t>(stored.ScreenX), static_cast<uint16_t>(stored.ScreenY), 0);
  stored.ScreenX = P.ScreenX[i];
  stored.ScreenY = P.ScreenY[i];
  if (stored.ScreenX >= 1 && stored.ScreenX <= 319 && stored.ScreenY >= 1 && stored.ScreenY <= 199)
    PutPixel(static_cast<uint16_t>(stored.ScreenX), static_cast<uint16_t>(stored.ScreenY),
             P.Colour[i]);
}

// Said when a point file is missing: the program reads them from the current
// folder, and the shipped ones are where the package installed them.
constexpr char kWhereShipped[] =
    " (run pointcloud in a folder with its point files; the shipped ones are in " DEMOS_DATA_DIR
    ")";

}  // namespace

void LoadPoints() {
  TextFile file;
  OpenText(file, "POINTS1.DAT", kWhereShipped);
  G.PointCount1 = ReadCount(file);
  NextLine(file);
  for (int i = 1; i <= G.PointCount1; ++i) ReadPoint(file, G.Points1[i]);
  CloseText(file);

  OpenText(file, "points2.dat", kWhereShipped);
  G.PointCount2 = ReadCount(file);
  NextLine(file);
  for (int i = 1; i <= G.PointCount2; ++i) {
    ReadPoint(file, G.Points2[i]);
    NextLine(file);
  }
  CloseText(file);
}

void StartUp() {
  G.MorphPoints = AllocateSet();
  G.Points1 = AllocateSet();
  G.Points2 = AllocateSet();
  LoadPoints();
  SetVideoMode(0x13);
}

void FrameLoop() {
  for (;;) {
    WaitRetrace();
    G.FrameCount = static_cast<int32_t>(static_cast<uint32_t>(G.FrameCount) + 1u);
    const int32_t cycle = G.FrameCount / 600;
    G.ShownSet = cycle % 2 == 1 ? 1 : 2;
    ++G.AngleX;
    --G.AngleY;
    ++G.AngleZ;
    const uint8_t r = static_cast<uint8_t>(G.FrameCount % 256);
    G.OffsetX = static_cast<int16_t>(CosTab[r] * 80 / 256);
    G.OffsetY = 0;
    G.OffsetZ = static_cast<int16_t>(SinTab[r] * 90 / 256);

    G.CycleFrame = G.FrameCount % 600;
    const PointSet source = cycle % 2 == 0 ? G.Points1 : G.Points2;
    const PointSet target = cycle % 2 == 0 ? G.Points2 : G.Points1;
    if (G.CycleFrame < 100) {
      if (G.CycleFrame == 1) MorphSetup(source, target);
      MorphStep(G.PointCount1, source, static_cast<uint16_t>(G.CycleFrame));
    }

    const PointSet drawn = G.CycleFrame <= 100 ? G.MorphPoints
                           : G.ShownSet == 1   ? G.Points1
                                               : G.Points2;
    ProjectSet(drawn, G.AngleX, G.AngleY, G.AngleZ, G.OffsetX, G.OffsetY, G.OffsetZ, G.Projected);
    for (int i = 1; i <= G.PointCount1; ++i) DrawPoint(i, G.Projected);

    if (KeyPressed()) return;
  }
}

void Ending() {
  ReadKey();  // the key that ended the animation
  TextMode();
  PointcloudEndScreen();
  ReadKey();
  ExitProgram(0);
}

void Main() {
  StartUp();
  FrameLoop();
  Ending();
}

}  // namespace pointcloud
