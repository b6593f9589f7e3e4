// SPDX-License-Identifier: MIT
// Shot files: PNG through libpng, and the plain-text dump of the text screen.
// The web page's build has no libpng: its pictures go to the page's canvas.
#include "run/shots.h"

#ifdef DEMOS_HAVE_PNG
#include <png.h>
#endif

#include <csetjmp>
#include <cstring>
#include <vector>

#include "picture/palette.h"
#include "picture/screen43.h"
#include "picture/text_render.h"
#include "run/output_file.h"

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
// libpng reports through these instead of printing its own lines: the
// message becomes the reason of our one line.
struct PngSink {
  OutputFile* file;
  std::string error;  // set by a failed write
  std::string message;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  sink->message = message ? message : "PNG encoding failed";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->file->Write(data, size, sink->error)) png_error(png, "write failed");
}

void OnPngFlush(png_structp) {}

// Encodes into the open file; false with the reason. Kept free of objects
// with destructors, since libpng leaves it by longjmp.
bool EncodePng(PngSink& sink, int width, int height, bool palette_image, const uint8_t* rows,
               const png_color* colours) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, &OnPngError, &OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    sink.message = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, &OnPngWrite, &OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette_image ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette_image) png_set_PLTE(png, info, colours, 256);
  // The pixel aspect that shows the picture at 4:3, for viewers that honour
  // it (pixels per unit, so a wide pixel has fewer across).
  const PixelAspect aspect = PixelAspectOf(width, height);
  png_set_pHYs(png, info, static_cast<png_uint_32>(aspect.height),
               static_cast<png_uint_32>(aspect.width), PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  const int stride = palette_image ? width : width * 3;
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<ptrdiff_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::string& path, int width, int height, bool palette_image,
              const uint8_t* rows, const std::array<Rgb6, 256>* palette, std::string& error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  png_color colours[256] = {};
  if (palette_image)
    for (int i = 0; i < 256; ++i) {
      const Rgb8 c = ToRgb8((*palette)[i]);
      colours[i] = {c.r, c.g, c.b};
    }
  PngSink sink{&file, {}, {}};
  if (!EncodePng(sink, width, height, palette_image, rows, colours)) {
    error = !sink.error.empty() ? sink.error : "cannot write " + path + ": " + sink.message;
    return false;  // the file abandons what was written
  }
  return file.Commit(error);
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
    OutputFile file;
    const std::string text = TextDump(picture);
    return file.Open(path, error) && file.Write(text.data(), text.size(), error) &&
           file.Commit(error);
  }
  if (!picture.text)
    return WritePng(path, kPictureWidth, kPictureHeight, true, picture.pixels.data(),
                    &picture.palette, error);
  std::vector<uint8_t> rgb;
  RenderText(picture, true, rgb);
  return WritePng(path, kTextPixelWidth, kTextPixelHeight, false, rgb.data(), nullptr, error);
}

bool WriteShot43(const Picture& picture, const std::string& path, std::string& error) {
  Image scaled;
  if (!picture.text) {
    // Whole factors keep the palette: a palette picture, 5x6 per pixel.
    const Image indexes{
        kPictureWidth, kPictureHeight, 1, {picture.pixels.begin(), picture.pixels.end()}};
    ScaleArea(indexes, k43Width, k43Height, scaled);
    return WritePng(path, k43Width, k43Height, true, scaled.bytes.data(), &picture.palette, error);
  }
  Image rgb;
  PictureRgb(picture, true, true, kCellWidth, rgb);
  ScaleArea(rgb, k43Width, k43Height, scaled);
  return WritePng(path, k43Width, k43Height, false, scaled.bytes.data(), nullptr, error);
}

}  // namespace demolib::detail
