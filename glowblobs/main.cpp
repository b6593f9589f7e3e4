// SPDX-License-Identifier: MIT
#include "demolib/runtime.h"
#include "glowblobs.h"

int main(int argc, char** argv) {
  // The program-wide state starts from zero in every run.
  return demolib::RunProgram(argc, argv, "glowblobs", glowblobs::Main, [] { glowblobs::G = {}; },
                             {.state = &glowblobs::G, .state_size = sizeof glowblobs::G});
}
