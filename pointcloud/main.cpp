#include "demolib/runtime.h"
#include "pointcloud.h"

int main(int argc, char** argv) {
  return demolib::RunProgram(argc, argv, "pointcloud", pointcloud::Main);
}
