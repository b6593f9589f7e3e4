#include "demolib/runtime.h"
#include "glowblobs.h"

int main(int argc, char** argv) {
  return demolib::RunProgram(argc, argv, "glowblobs", glowblobs::Main);
}
