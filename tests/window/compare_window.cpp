// SPDX-License-Identifier: MIT
// Compares a window capture with headless shots of the program: the
// picture must fill the largest rectangle of the screen's shape that fits
// (integer scaling: the largest whole multiple inside it), every window
// pixel must show what that scaling makes of the shot (integer: the shot's
// pixel under its centre; sharp: the whole-factor enlargement filtered
// linearly), within tolerance per channel (default 2 for sharp, its
// weights being 8-bit, and 0 for integer), and the borders must be black.
// A text screen may differ in the cursor's scan lines of one cell: the
// cursor blinks in the window, and a shot always shows it. --except leaves
// a rectangle of window pixels out (where the window draws its status over
// the picture); it may be given more than once.
//
//   compare_window [--square-pixels] [--scaling=sharp|integer] [--tolerance=N]
//                  [--except=X,Y,W,H]... [--panel=W] CAPTURE.png SHOT.png...
// --panel=W leaves out the capture's rightmost W columns (the study view's
// panel): the picture's area is what is left of the window.
// Prints the first shot that matches and exits 0; exits 1 when none does
// (with one shot, after listing the first differing pixels).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Area {
  int x, y, w, h;
  bool Has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
std::vector<Area> g_except;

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

// The expected colour of window pixel (x, y) in a picture of rect w x h
// showing shot: integer scaling shows the shot's pixel under the window
// pixel's centre; sharp scaling enlarges the shot by the whole factor at or
// above the rect's size and samples that at the window pixel's centre with
// a linear filter (clamped at the edges), as a GPU's linear filter does.
void Expected(const Image& shot, int x, int y, int w, int h, bool sharp, double out[3]) {
  if (!sharp) {
    const int sx = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * shot.w / (2 * int64_t{w}));
    const int sy = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * shot.h / (2 * int64_t{h}));
    for (int c = 0; c < 3; ++c) out[c] = shot.At(sx, sy)[c];
    return;
  }
  const int kx = std::max(1, (w + shot.w - 1) / shot.w),
            ky = std::max(1, (h + shot.h - 1) / shot.h);
  const int mw = kx * shot.w, mh = ky * shot.h;
  const double u = std::clamp((x + 0.5) * mw / w - 0.5, 0.0, mw - 1.0);
  const double v = std::clamp((y + 0.5) * mh / h - 0.5, 0.0, mh - 1.0);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  const int u1 = std::min(u0 + 1, mw - 1), v1 = std::min(v0 + 1, mh - 1);
  const double fu = u - u0, fv = v - v0;
  for (int c = 0; c < 3; ++c) {
    auto p = [&](int i, int j) { return static_cast<double>(shot.At(i / kx, j / ky)[c]); };
    const double top = p(u0, v0) * (1 - fu) + p(u1, v0) * fu;
    const double bottom = p(u0, v1) * (1 - fu) + p(u1, v1) * fu;
    out[c] = top * (1 - fv) + bottom * fv;
  }
}

// The picture's place: the largest rectangle of the screen's shape (4:3,
// or with square pixels the shot's own), centred; integer scaling shows
// the largest whole multiple of the shot along each axis inside it.
void Place(const Image& window, const Image& shot, bool square, bool sharp, int& x, int& y, int& w,
           int& h) {
  auto fit = [](int64_t width, int64_t height, int64_t aw, int64_t ah, int& ow, int& oh) {
    int64_t fw = width, fh = width * ah / aw;
    if (fh > height) fh = height, fw = height * aw / ah;
    ow = static_cast<int>(fw);
    oh = static_cast<int>(fh);
  };
  // Each step centred in the one before.
  fit(window.w, window.h, 320, square ? 200 : 240, w, h);
  x = (window.w - w) / 2;
  y = (window.h - h) / 2;
  if (square) {  // a picture keeps its own shape in that screen
    int pw, ph;
    fit(w, h, shot.w, shot.h, pw, ph);
    x += (w - pw) / 2;
    y += (h - ph) / 2;
    w = pw;
    h = ph;
  }
  if (!sharp) {
    const int iw = w >= shot.w ? w / shot.w * shot.w : w,
              ih = h >= shot.h ? h / shot.h * shot.h : h;
    x += (w - iw) / 2;
    y += (h - ih) / 2;
    w = iw;
    h = ih;
  }
}

// Counts the window pixels that disagree with the shot (by more than
// tolerance in a channel), not counting a cursor's difference on a text
// screen.
long Mismatches(const Image& window, const Image& shot, bool square, bool sharp, int tolerance,
                bool explain) {
  const bool text = shot.w == 720 && shot.h == 400;
  int rx, ry, rw, rh;
  Place(window, shot, square, sharp, rx, ry, rw, rh);
  long bad = 0;
  std::set<std::pair<int, int>> cells;  // text cells with cursor-line differences
  for (int y = 0; y < window.h; ++y)
    for (int x = 0; x < window.w; ++x) {
      if (std::any_of(g_except.begin(), g_except.end(), [&](const Area& a) { return a.Has(x, y); }))
        continue;
      const uint8_t* got = window.At(x, y);
      const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
      double want[3] = {0, 0, 0};
      if (inside) Expected(shot, x - rx, y - ry, rw, rh, sharp, want);
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(got[c] - want[c]) <= tolerance + 0.5;
      if (same) continue;
      // A text screen's cursor lines: the cursor blinks in the window, a shot always shows it.
      const int sy = inside ? static_cast<int>((y - ry + 0.5) * 400 / rh) : 0;
      const int line = sy % 16;
      if (inside && text && line >= 13 - 1 && line <= 14 + 1) {
        cells.insert({static_cast<int>((x - rx + 0.5) * 720 / rw) / 9, sy / 16});
      } else if (++bad <= 12 && explain) {
        std::fprintf(stderr, "  window %d,%d: %02X%02X%02X, expected %02X%02X%02X\n", x, y, got[0],
                     got[1], got[2], static_cast<int>(want[0] + 0.5),
                     static_cast<int>(want[1] + 0.5), static_cast<int>(want[2] + 0.5));
      }
    }
  // One cell's cursor (its blended edges may reach the cells beside it).
  if (!cells.empty()) {
    const int row = cells.begin()->second, left = cells.begin()->first;
    for (const auto& [cx, cy] : cells)
      if (cy != row || cx - left > 2) return bad + static_cast<long>(cells.size());
  }
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool square = false, sharp = true;
  int tolerance = -1;  // default: 2 for sharp (its 8-bit weights), 0 for integer
  int panel = 0;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    const std::string arg = argv[first];
    if (arg == "--square-pixels")
      square = true;
    else if (arg == "--scaling=integer")
      sharp = false;
    else if (arg == "--scaling=sharp")
      sharp = true;
    else if (arg.rfind("--tolerance=", 0) == 0)
      tolerance = std::atoi(arg.c_str() + 12);
    else if (Area a{}; arg.rfind("--except=", 0) == 0 &&
                       std::sscanf(arg.c_str() + 9, "%d,%d,%d,%d", &a.x, &a.y, &a.w, &a.h) == 4)
      g_except.push_back(a);
    else if (arg.rfind("--panel=", 0) == 0)
      panel = std::atoi(arg.c_str() + 8);
    else
      break;
  }
  if (tolerance < 0) tolerance = sharp ? 2 : 0;
  if (argc - first < 2) {
    std::fprintf(stderr,
                 "usage: compare_window [--square-pixels] [--scaling=sharp|integer] "
                 "[--tolerance=N] [--except=X,Y,W,H]... CAPTURE.png SHOT.png...\n");
    return 2;
  }
  Image window;
  if (!Load(argv[first], window)) return 2;
  if (panel > 0 && panel < window.w) {
    Image left;
    left.w = window.w - panel;
    left.h = window.h;
    for (int y = 0; y < window.h; ++y)
      left.rgb.insert(left.rgb.end(), window.At(0, y), window.At(0, y) + left.w * 3);
    window = std::move(left);
  }
  long best = -1;
  std::string best_name;
  for (int i = first + 1; i < argc; ++i) {
    Image shot;
    if (!Load(argv[i], shot)) return 2;
    const long bad = Mismatches(window, shot, square, sharp, tolerance, argc - first == 2);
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
