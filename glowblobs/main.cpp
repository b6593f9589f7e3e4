// SPDX-License-Identifier: MIT
#include "demolib/runtime.h"
#include "demolib/study.h"
#include "glowblobs.h"

namespace glowblobs {
void NameState(demolib::StudyNames& names);
}

int main(int argc, char** argv) {
  demolib::SetStudyNamer(glowblobs::NameState);
  // The program-wide state starts from zero in every run.
  return demolib::RunProgram(argc, argv, "glowblobs", glowblobs::Main, [] { glowblobs::G = {}; },
                             {.state = &glowblobs::G, .state_size = sizeof glowblobs::G});
}
