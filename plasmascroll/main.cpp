// SPDX-License-Identifier: MIT
#include "demolib/runtime.h"
#include "demolib/study.h"
#include "plasmascroll.h"

namespace plasmascroll {
// Defined in study_names.cpp and absent from plasmascroll.h, so this signature must match that
// definition or the program fails to link.
void NameState(demolib::StudyNames& names);
}

int main(int argc, char** argv) {
  // Registered first, because RunProgram is handed the whole run and its result is main's exit
  // status.
  demolib::SetStudyNamer(plasmascroll::NameState);
  // The program-wide state starts from zero in every run.
  return demolib::RunProgram(argc, argv, "plasmascroll", plasmascroll::Main,
                             [] { plasmascroll::G = {}; },
                             {.random = true,
                              .heap = true,
                              .state = &plasmascroll::G,
                              .state_size = sizeof plasmascroll::G});
}
