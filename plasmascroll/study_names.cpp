// SPDX-License-Identifier: MIT
// plasmascroll's state by name for the study view and --dump: the plasma's
// phases and running offsets, the fade, the scroller's position, and the
// colour the palette cycle turns round.
#include "demolib/study.h"
#include "plasmascroll.h"

namespace plasmascroll {

void NameState(demolib::StudyNames& names) {
  names.Number("FrameCount", G.FrameCount);
  names.Number("PhaseA", G.PhaseA);
  names.Number("PhaseB", G.PhaseB);
  names.Number("PhaseC", G.PhaseC);
  names.Number("PhaseD", G.PhaseD);
  names.Number("RunA", G.RunA);
  names.Number("RunB", G.RunB);
  names.Number("RunC", G.RunC);
  names.Number("RunD", G.RunD);
  names.Number("FadeLevel", G.FadeLevel);
  names.Number("ScrollPos", G.ScrollPos);
  names.Flag("QuitFlag", G.QuitFlag);
  names.Number("PalWork[0].R", G.PalWork[0].R);
  names.Number("PalWork[0].G", G.PalWork[0].G);
  names.Number("PalWork[0].B", G.PalWork[0].B);
  names.Number("PalTemp.R", G.PalTemp.R);
  names.Number("PalTemp.G", G.PalTemp.G);
  names.Number("PalTemp.B", G.PalTemp.B);
}

}  // namespace plasmascroll
