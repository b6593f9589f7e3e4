// Shot files: PNG through libpng, and the plain-text dump of the text screen.
// The web page's build has no libpng: its pictures go to the page's canvas.
#include "run/shots.h"

#ifdef DEMOS_HAVE_PNG
#include <png.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "run/text_render.h"

namespace demolib::detail {
namespace {

bool HasSuffix(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

#ifdef DEMOS_HAVE_PNG
bool WritePng(const std::string& path, int width, int height, bool palette_image,
              const uint8_t* rows, const std::array<Rgb6, 256>* palette, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = "cannot write " + path + ": PNG encoding failed";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette_image ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  if (palette_image) {
    for (int i = 0; i < 256; ++i)
      colours[i] = {Expand6((*palette)[i].r), Expand6((*palette)[i].g), Expand6((*palette)[i].b)};
    png_set_PLTE(png, info, colours, 256);
  }
  png_write_info(png, info);
  const int stride = palette_image ? width : width * 3;
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<ptrdiff_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
#else
bool WritePng(const std::string& path, int, int, bool, const uint8_t*, const std::array<Rgb6, 256>*,
              std::string& error) {
  error = "cannot write " + path + ": PNG shots are not available in this build";
  return false;
}
#endif

}  // namespace

std::string TextDump(const Picture& picture) {
  std::string out;
  out.reserve(kTextRows * (kTextColumns * 3 + 2));
  for (int y = 0; y < kTextRows; ++y) {
    for (int x = 0; x < kTextColumns; ++x) {
      const char ch = static_cast<char>(picture.cells[y * kTextColumns + x] & 0xFF);
      out += ch == 0 ? ' ' : ch;
    }
    out += '\n';
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (int y = 0; y < kTextRows; ++y) {
    for (int x = 0; x < kTextColumns; ++x) {
      const uint8_t attr = static_cast<uint8_t>(picture.cells[y * kTextColumns + x] >> 8);
      out += kHex[attr >> 4];
      out += kHex[attr & 15];
    }
    out += '\n';
  }
  return out;
}

bool WriteShot(const Picture& picture, const std::string& path, std::string& error) {
  if (HasSuffix(path, ".txt")) {
    std::ofstream file(path, std::ios::binary);
    file << TextDump(picture);
    file.close();
    if (!file) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (!picture.text)
    return WritePng(path, 320, 200, true, picture.pixels.data(), &picture.palette, error);
  std::vector<uint8_t> rgb;
  RenderText(picture, true, rgb);
  return WritePng(path, kTextPixelWidth, kTextPixelHeight, false, rgb.data(), nullptr, error);
}

}  // namespace demolib::detail
