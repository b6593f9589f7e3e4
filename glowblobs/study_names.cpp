// SPDX-License-Identifier: MIT
// glowblobs' state by name for the study view and --dump: the frame count,
// the key's frame, and each blob's phase, position and its eraser's.
#include <string>

#include "demolib/study.h"
#include "glowblobs.h"

namespace glowblobs {

void NameState(demolib::StudyNames& names) {
  names.Number("FrameCount", G.FrameCount);
  names.Number("KeyFrame", G.KeyFrame);
  names.Flag("Stopping", G.Stopping);
  std::string name;
  for (int b = 1; b <= BlobCount; ++b) {
    const Blob& B = G.Blobs[b];
    const std::string prefix = "Blobs[" + std::to_string(b) + "].";
    const auto field = [&](const char* part, int64_t value) {
      name.assign(prefix).append(part);
      names.Number(name, value);
    };
    field("Phase", B.Phase);
    field("Step", B.Step);
    field("X", B.X);
    field("Y", B.Y);
    field("EraserPhase", B.EraserPhase);
    field("EraserX", B.EraserX);
    field("EraserY", B.EraserY);
    field("RadiusX", B.RadiusX);
    field("RadiusY", B.RadiusY);
    field("MultX", B.MultX);
    field("MultY", B.MultY);
  }
}

}  // namespace glowblobs
