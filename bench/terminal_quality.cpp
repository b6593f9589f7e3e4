// SPDX-License-Identifier: MIT
// The terminal's symbol pictures measured away from any terminal: a run of
// consecutive frames (the programs' headless shots) goes through the
// terminal display's own symbol renderer in each symbol tuning, timed, and
// every picture is compared with the frame it came from.
//
// The quality figure is the mean colour error: the cells are drawn back at
// libchafa's raster of 8x8 pixels a cell (each pixel of a symbol's shape in
// the foreground colour, the rest in the background, shades mixed by their
// share), and compared with the frame scaled to the same raster, as the
// mean absolute difference per colour channel on the 0-255 scale, over
// every pixel of every frame. 0 is the frame itself.
//
//   terminal_quality COLS ROWS TUNING... -- FRAME.png...
//
// TUNING is fast, best, or TAGS/SHARP/SMOOTH/THREADS[/2] with TAGS libchafa
// symbol tags joined by + (space solid block half quad stipple ...), the
// work factors of cells with sharp detail and smooth ones, and /2 to solve
// cells of two colours without libchafa.
#include <chafa.h>
#include <png.h>
#include <time.h>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_chafa.h"
#include "hosts/terminal/terminal_render.h"

namespace dt = demolib::terminal;
using demolib::detail::Picture;

namespace {

constexpr int kRaster = 8;

// A palette PNG shot of a graphics screen as a Picture: its indexes, and
// its palette back in 6 bits (a shot widens each DAC value v to
// v << 2 | v >> 4).
bool ReadFrame(const std::string& path, Picture& picture) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_image_width(png, info) == 320 && png_get_image_height(png, info) == 200 &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8 && png_get_PLTE(png, info, &palette, &entries)) {
      picture = Picture{};
      picture.text = false;
      for (int i = 0; i < entries && i < 256; ++i)
        picture.palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(palette[i].red >> 2),
                                                   static_cast<uint8_t>(palette[i].green >> 2),
                                                   static_cast<uint8_t>(palette[i].blue >> 2)};
      for (int y = 0; y < 200; ++y)
        png_read_row(png, &picture.pixels[static_cast<size_t>(y) * 320], nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

using Shape = std::array<float, kRaster * kRaster>;

// The share of each raster pixel a block element covers; false for a
// character this measure does not know.
bool ShapeOf(char32_t ch, Shape& shape) {
  const auto fill = [&](int x0, int y0, int x1, int y1, float v) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) shape[static_cast<size_t>(y * kRaster + x)] = v;
  };
  shape.fill(0.0f);
  const int h = kRaster / 2;
  if (ch == U' ') return true;
  if (ch >= 0x2581 && ch <= 0x2588) {  // lower eighths up to the full block
    fill(0, kRaster - static_cast<int>(ch - 0x2580), kRaster, kRaster, 1);
    return true;
  }
  if (ch >= 0x2589 && ch <= 0x258F) {  // left seven eighths down to one
    fill(0, 0, kRaster - static_cast<int>(ch - 0x2588), kRaster, 1);
    return true;
  }
  // Quadrants: upper left, upper right, lower left, lower right.
  const auto quads = [&](bool ul, bool ur, bool ll, bool lr) {
    if (ul) fill(0, 0, h, h, 1);
    if (ur) fill(h, 0, kRaster, h, 1);
    if (ll) fill(0, h, h, kRaster, 1);
    if (lr) fill(h, h, kRaster, kRaster, 1);
    return true;
  };
  switch (ch) {
    case 0x2580: return quads(true, true, false, false);
    case 0x2590: return quads(false, true, false, true);
    case 0x2591: fill(0, 0, kRaster, kRaster, 0.25f); return true;
    case 0x2592: fill(0, 0, kRaster, kRaster, 0.5f); return true;
    case 0x2593: fill(0, 0, kRaster, kRaster, 0.75f); return true;
    case 0x2594: fill(0, 0, kRaster, 1, 1); return true;
    case 0x2595: fill(kRaster - 1, 0, kRaster, kRaster, 1); return true;
    case 0x2596: return quads(false, false, true, false);
    case 0x2597: return quads(false, false, false, true);
    case 0x2598: return quads(true, false, false, false);
    case 0x2599: return quads(true, false, true, true);
    case 0x259A: return quads(true, false, false, true);
    case 0x259B: return quads(true, true, true, false);
    case 0x259C: return quads(true, true, false, true);
    case 0x259D: return quads(false, true, false, false);
    case 0x259E: return quads(false, true, true, false);
    case 0x259F: return quads(false, true, true, true);
    default: return false;
  }
}

// The summed absolute channel differences between the cells drawn back and
// the frame at the same raster; unknown counts characters without a shape.
uint32_t IndexedColour(int32_t index);

double ErrorSum(const dt::Grid& cells, const std::vector<uint8_t>& reference, bool indexed,
                int& unknown) {
  const size_t row_bytes = static_cast<size_t>(cells.cols) * kRaster * 3;
  double sum = 0;
  Shape shape;
  for (int cy = 0; cy < cells.rows; ++cy)
    for (int cx = 0; cx < cells.cols; ++cx) {
      dt::Cell c = cells.At(cx, cy);
      if (indexed) {
        c.fg = static_cast<int32_t>(IndexedColour(c.fg));
        c.bg = static_cast<int32_t>(IndexedColour(c.bg));
      }
      if (!ShapeOf(c.ch, shape)) {
        ++unknown;
        shape.fill(0.5f);
      }
      for (int y = 0; y < kRaster; ++y)
        for (int x = 0; x < kRaster; ++x) {
          const float cover = shape[static_cast<size_t>(y * kRaster + x)];
          const uint8_t* want = &reference[static_cast<size_t>(cy * kRaster + y) * row_bytes +
                                           static_cast<size_t>(cx * kRaster + x) * 3];
          for (int k = 0; k < 3; ++k) {
            const int shift = 16 - 8 * k;
            const float fg = static_cast<float>((c.fg >> shift) & 0xFF);
            const float bg = static_cast<float>((c.bg >> shift) & 0xFF);
            sum += std::fabs(cover * fg + (1 - cover) * bg - want[k]);
          }
        }
    }
  return sum;
}

bool ParseTuningItself(const std::string& text, dt::SymbolTuning& tuning);

// The xterm colour of a 256-colour index above 15.
uint32_t IndexedColour(int32_t index) {
  if (index >= 232) {
    const uint32_t grey = static_cast<uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  static const uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = std::max(index - 16, 0);
  return kLevels[i / 36 % 6] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
}

// TUNING, optionally after "256:" (256 colours) or "dither=N:" (a
// ChafaDitherMode).
bool ParseTuning(std::string text, dt::SymbolTuning& tuning, dt::Colours& colours) {
  colours = dt::Colours::True;
  int dither = 0;
  for (;;) {
    if (text.rfind("256:", 0) == 0) {
      colours = dt::Colours::Indexed256;
      text = text.substr(4);
    } else if (text.rfind("dither=", 0) == 0 && text.size() > 9 && text[8] == ':') {
      dither = text[7] - '0';
      text = text.substr(9);
    } else {
      break;
    }
  }
  if (!ParseTuningItself(text, tuning)) return false;
  tuning.dither_mode = dither;
  return true;
}

bool ParseTuningItself(const std::string& text, dt::SymbolTuning& tuning) {
  if (text == "fast" || text == "best") {
    tuning = dt::TuningFor(text == "fast" ? dt::Quality::Fast : dt::Quality::Best);
    return true;
  }
  std::istringstream in(text);
  std::string tags, sharp, smooth, threads, solve;
  if (!std::getline(in, tags, '/') || !std::getline(in, sharp, '/') ||
      !std::getline(in, smooth, '/') || !std::getline(in, threads, '/'))
    return false;
  std::getline(in, solve);
  tuning.solve_two_colours = solve == "2";
  for (char& c : tags)
    if (c == '+') c = ',';
  tuning.symbol_tags = 0;
  std::istringstream names(tags);
  static const std::map<std::string, uint32_t> kTags = {
      {"space", CHAFA_SYMBOL_TAG_SPACE},   {"solid", CHAFA_SYMBOL_TAG_SOLID},
      {"block", CHAFA_SYMBOL_TAG_BLOCK},   {"half", CHAFA_SYMBOL_TAG_HALF},
      {"quad", CHAFA_SYMBOL_TAG_QUAD},     {"stipple", CHAFA_SYMBOL_TAG_STIPPLE},
      {"border", CHAFA_SYMBOL_TAG_BORDER}, {"vhalf", CHAFA_SYMBOL_TAG_VHALF},
      {"hhalf", CHAFA_SYMBOL_TAG_HHALF},
  };
  for (std::string name; std::getline(names, name, ',');) {
    const auto it = kTags.find(name);
    if (it == kTags.end()) return false;
    tuning.symbol_tags |= it->second;
  }
  tuning.sharp_work = std::strtof(sharp.c_str(), nullptr);
  tuning.smooth_work = std::strtof(smooth.c_str(), nullptr);
  tuning.threads = std::atoi(threads.c_str());
  return true;
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: terminal_quality COLS ROWS TUNING... -- FRAME.png...\n");
    return 64;
  }
  const int term_cols = std::atoi(argv[1]), term_rows = std::atoi(argv[2]);
  std::vector<std::string> tunings;
  int i = 3;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) tunings.push_back(argv[i]);
  std::vector<Picture> frames;
  for (++i; i < argc; ++i) {
    frames.emplace_back();
    if (!ReadFrame(argv[i], frames.back())) {
      std::fprintf(stderr, "terminal_quality: %s is not a 320x200 shot of a graphics screen\n",
                   argv[i]);
      return 66;
    }
  }
  if (frames.empty()) return 64;
  const dt::Area area = dt::FitPicture(term_cols, term_rows, 0, 0);
  std::vector<std::vector<uint8_t>> references(frames.size());
  for (size_t f = 0; f < frames.size(); ++f)
    dt::Upscale(frames[f], area.cols * kRaster, area.rows * kRaster, references[f]);

  std::printf("%-28s %10s %10s %9s %9s\n", "tuning", "cpu ms/pic", "error", "changed", "searched");
  for (const std::string& text : tunings) {
    dt::SymbolTuning tuning;
    dt::Colours colours = dt::Colours::True;
    if (!ParseTuning(text, tuning, colours)) {
      std::fprintf(stderr, "terminal_quality: bad tuning %s\n", text.c_str());
      return 64;
    }
    dt::ChafaRenderer renderer(tuning);
    renderer.Configure(dt::Graphics::Symbols, colours, area.cols, area.rows, 0, 0, nullptr);
    dt::Grid screen;
    screen.Reset(area.cols, area.rows);
    // Once through unmeasured, so that the first frame is not all that
    // differs from nothing.
    renderer.DrawSymbols(frames.back(), 0, 0, screen);
    double error = 0;
    double cpu = 0;
    int unknown = 0;
    double changed = 0, searched = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
      const double start = CpuSeconds();
      renderer.DrawSymbols(frames[f], 0, 0, screen);
      cpu += CpuSeconds() - start;
      changed += renderer.CellsChanged();
      searched += renderer.CellsSearched();
      error += ErrorSum(screen, references[f], colours == dt::Colours::Indexed256, unknown);
    }
    const double samples =
        static_cast<double>(frames.size()) * area.cols * area.rows * kRaster * kRaster * 3;
    const double n = static_cast<double>(frames.size());
    std::printf("%-28s %10.2f %10.2f %9.0f %9.0f%s\n", text.c_str(), cpu * 1000 / n,
                error / samples, changed / n, searched / n,
                unknown ? " (characters without a shape)" : "");
  }
  return 0;
}
