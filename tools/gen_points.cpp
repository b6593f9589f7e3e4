// SPDX-License-Identifier: MIT
// Writes the two point files of pointcloud: a sphere (POINTS1.DAT) and a
// torus (points2.dat), 1000 points each, every point within distance 125
// of the origin, one point per line, CR LF line ends.
//   gen_points DIR
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

constexpr int kPoints = 1000;

bool Write(const std::string& path, double (*shape)(int, int)) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "%d\r\n", kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const int x = static_cast<int>(std::lround(shape(i, 0)));
    const int y = static_cast<int>(std::lround(shape(i, 1)));
    const int z = static_cast<int>(std::lround(shape(i, 2)));
    std::fprintf(f, "%d %d %d\r\n", x, y, z);
  }
  return std::fclose(f) == 0;
}

// A sphere of radius 64 on a Fibonacci lattice: evenly spread points.
double Sphere(int i, int axis) {
  const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
  const double y = 1.0 - 2.0 * (i + 0.5) / kPoints;
  const double r = std::sqrt(1.0 - y * y);
  const double a = golden * i;
  const double v[3] = {r * std::cos(a), y, r * std::sin(a)};
  return 64.0 * v[axis];
}

// A torus of ring radius 46 and tube radius 20 (farthest point 66), 40
// rings of 25 points, standing upright so that its hole shows as it turns.
double Torus(int i, int axis) {
  const int ring = i / 25, k = i % 25;
  const double u = 2.0 * std::numbers::pi * ring / 40.0;
  const double v = 2.0 * std::numbers::pi * (k + 0.5 * (ring % 2)) / 25.0;
  const double w = 46.0 + 20.0 * std::cos(v);
  const double p[3] = {w * std::cos(u), w * std::sin(u), 20.0 * std::sin(v)};
  return p[axis];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  if (!Write(dir + "/POINTS1.DAT", Sphere) || !Write(dir + "/points2.dat", Torus)) {
    std::perror("gen_points");
    return 1;
  }
  return 0;
}
