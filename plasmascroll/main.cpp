// SPDX-License-Identifier: MIT
#include "demolib/runtime.h"
#include "plasmascroll.h"

int main(int argc, char** argv) {
  // The program-wide state starts from zero in every run.
  return demolib::RunProgram(argc, argv, "plasmascroll", plasmascroll::Main,
                             [] { plasmascroll::G = {}; },
                             {.random = true,
                              .heap = true,
                              .state = &plasmascroll::G,
                              .state_size = sizeof plasmascroll::G});
}
