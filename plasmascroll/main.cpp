#include "demolib/runtime.h"
#include "plasmascroll.h"

int main(int argc, char** argv) {
  return demolib::RunProgram(argc, argv, "plasmascroll", plasmascroll::Main);
}
