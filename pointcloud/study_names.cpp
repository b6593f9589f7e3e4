// SPDX-License-Identifier: MIT
// pointcloud's state by name for the study view and --dump: the frame
// count, the angles and offsets, the morph's cycle, and point 1 of the
// interpolated set as the morph moves it.
#include "demolib/study.h"
#include "pointcloud.h"

namespace pointcloud {

void NameState(demolib::StudyNames& names) {
  names.Number("FrameCount", G.FrameCount);
  names.Number("AngleX", G.AngleX);
  names.Number("AngleY", G.AngleY);
  names.Number("AngleZ", G.AngleZ);
  names.Number("OffsetX", G.OffsetX);
  names.Number("OffsetY", G.OffsetY);
  names.Number("OffsetZ", G.OffsetZ);
  names.Number("CycleFrame", G.CycleFrame);
  names.Number("ShownSet", G.ShownSet);
  names.Number("PointCount1", G.PointCount1);
  names.Number("PointCount2", G.PointCount2);
  names.Number("DeltaX[1]", G.DeltaX[1]);
  names.Number("DeltaY[1]", G.DeltaY[1]);
  names.Number("DeltaZ[1]", G.DeltaZ[1]);
  // The sets exist once the start-up has allocated them.
  if (G.MorphPoints) {
    const PointRec& p = G.MorphPoints[1];
    names.Number("MorphPoints[1].X", p.X);
    names.Number("MorphPoints[1].Y", p.Y);
    names.Number("MorphPoints[1].Z", p.Z);
    names.Number("MorphPoints[1].ScreenX", p.ScreenX);
    names.Number("MorphPoints[1].ScreenY", p.ScreenY);
  }
}

}  // namespace pointcloud
