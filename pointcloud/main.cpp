// SPDX-License-Identifier: MIT
#include "demolib/runtime.h"
#include "demolib/study.h"
#include "pointcloud.h"

namespace pointcloud {
void NameState(demolib::StudyNames& names);
}

int main(int argc, char** argv) {
  // The namer is set before StartUp has allocated the point sets, which is why NameState tests
  // MorphPoints for null before reading point 1.
  demolib::SetStudyNamer(pointcloud::NameState);
  // The program-wide state starts from zero in every run.
  return demolib::RunProgram(argc, argv, "pointcloud", pointcloud::Main, [] { pointcloud::G = {}; },
                             {.files = true,
                              .heap = true,
                              .break_check = true,
                              .state = &pointcloud::G,
                              .state_size = sizeof pointcloud::G});
}
