// Compares a window capture with headless shots of the program: every
// window pixel must show the shot's pixel under its centre (the window's
// nearest-neighbour scaling), and the borders must be black. A text screen
// may differ in the cursor's scan lines of one cell: the cursor blinks in
// the window, and a shot always shows it.
//
//   compare_window [--square-pixels] CAPTURE.png SHOT.png...
// Prints the first shot that matches and exits 0; exits 1 when none does
// (with one shot, after listing the first differing pixels).
#include <png.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosts/window/window_scale.h"
#include "run/text_render.h"

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

bool Load(const char* path, Image& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) {
    std::fprintf(stderr, "compare_window: %s: %s\n", path, png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  out.w = static_cast<int>(png.width);
  out.h = static_cast<int>(png.height);
  out.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "compare_window: %s: %s\n", path, png.message);
    return false;
  }
  return true;
}

// Counts the window pixels that disagree with the shot, not counting a
// cursor's difference on a text screen.
long Mismatches(const Image& window, const Image& shot, bool square, bool explain) {
  using namespace demolib::detail;
  const Rect area = ScreenArea(window.w, window.h, square);
  const bool text = shot.w == kTextPixelWidth && shot.h == kTextPixelHeight;
  // A window may show text in 8-dot cells: the shot's ninth columns left out.
  const int cell = text ? TextCellWidth(area.w) : 1;
  const int source_w = text ? kTextColumns * cell : shot.w;
  const Rect rect = PictureRect(area, source_w, shot.h, square);
  long bad = 0;
  std::set<std::pair<int, int>> cells;  // text cells with cursor-line differences
  for (int y = 0; y < window.h; ++y)
    for (int x = 0; x < window.w; ++x) {
      const uint8_t* got = window.At(x, y);
      const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
      static const uint8_t kBlack[3] = {0, 0, 0};
      int sx = 0, sy = 0;
      if (inside) {
        sx = Expander::SourceIndex(x - rect.x, rect.w, source_w);
        sy = Expander::SourceIndex(y - rect.y, rect.h, shot.h);
        if (text && cell == 8) sx = sx / 8 * kCellWidth + sx % 8;
      }
      const uint8_t* want = inside ? shot.At(sx, sy) : kBlack;
      if (std::memcmp(got, want, 3) == 0) continue;
      const int line = sy % kCellHeight;
      if (inside && text && line >= kCursorFirstLine && line <= kCursorLastLine)
        cells.insert({sx / kCellWidth, sy / kCellHeight});
      else if (++bad <= 12 && explain)
        std::fprintf(stderr, "  window %d,%d (source %d,%d): %02X%02X%02X, expected %02X%02X%02X\n",
                     x, y, sx, sy, got[0], got[1], got[2], want[0], want[1], want[2]);
    }
  if (cells.size() > 1) bad += static_cast<long>(cells.size());
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool square = false;
  if (argc > 1 && std::strcmp(argv[1], "--square-pixels") == 0) {
    square = true;
    ++first;
  }
  if (argc - first < 2) {
    std::fprintf(stderr, "usage: compare_window [--square-pixels] CAPTURE.png SHOT.png...\n");
    return 2;
  }
  Image window;
  if (!Load(argv[first], window)) return 2;
  long best = -1;
  std::string best_name;
  for (int i = first + 1; i < argc; ++i) {
    Image shot;
    if (!Load(argv[i], shot)) return 2;
    const long bad = Mismatches(window, shot, square, argc - first == 2);
    if (bad == 0) {
      std::printf("%s\n", argv[i]);
      return 0;
    }
    if (best < 0 || bad < best) {
      best = bad;
      best_name = argv[i];
    }
  }
  std::fprintf(stderr, "compare_window: no shot matches %s (closest: %s, %ld pixels differ)\n",
               argv[first], best_name.c_str(), best);
  return 1;
}
