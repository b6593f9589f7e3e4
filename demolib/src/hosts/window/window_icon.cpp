// SPDX-License-Identifier: MIT
#include "hosts/window/window_icon.h"

#include <png.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace demolib::host {
namespace {

// The folder of the running program.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "";
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

// An RGBA picture from a PNG file; false when it cannot be read or is not a
// plausible icon.
bool ReadIcon(const std::string& file, int& width, int& height, std::vector<uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  if (image.width == 0 || image.width > 512 || image.height == 0 || image.height > 512) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

}  // namespace

void SetWindowIcon(SDL_Window* window, const std::string& program) {
  const std::string folder = ProgramFolder();
  if (folder.empty() || program.empty() || program.find('/') != std::string::npos) return;
  // Both folders relative to the program's, so that a moved installation
  // and every build folder find theirs.
  const std::string file = "/64x64/apps/" + program + ".png";
  for (const char* icons : {DEMOS_ICONS_FROM_BIN, DEMOS_BUILD_ICONS_FROM_BIN}) {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    if (!ReadIcon(folder + "/" + icons + file, width, height, pixels)) continue;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);  // SDL keeps a copy
    SDL_FreeSurface(surface);
    return;
  }
}

}  // namespace demolib::host
