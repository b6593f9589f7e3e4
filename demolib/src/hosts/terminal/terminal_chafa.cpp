// SPDX-License-Identifier: MIT
// libchafa for the terminal display.
//
// Working out symbols is libchafa's costly part (a few microseconds a
// cell), so it gets only the cells that need it. The picture is scaled to
// exactly 8x8 pixels a cell (libchafa's own cell raster), so that libchafa
// does no resampling and each cell can be judged on its own: a cell whose
// pixels did not change since the last picture keeps its symbol; a cell of
// one colour is a space; a cell of two colours whose shape is exactly one
// of the symbols (the common case in these pictures: blocks, bars and
// edges along the raster) is that symbol. The rest are packed side by side
// into strips of cells for libchafa, which are shared among the threads.
#include "hosts/terminal/terminal_chafa.h"
#include "picture/palette.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace demolib::terminal {
namespace {

constexpr int kRaster = 8;       // pixels a cell side in libchafa's matching
constexpr int kStripCells = 64;  // cells a strip handed to libchafa
constexpr char32_t kFullBlock = U'\u2588';

// A step between neighbouring pixels this large (sum over red, green and
// blue) counts as sharp detail: single points, letters, edges keep their
// shape only with a thorough search, which costs more.
constexpr int kSharpStep = 96;

ChafaCanvasConfig* NewConfig(int cols, int rows, int cell_w, int cell_h, ChafaCanvasMode mode,
                             ChafaPixelMode pixel_mode, const ChafaSymbolMap* symbols, float work,
                             ChafaDitherMode dither = CHAFA_DITHER_MODE_NONE) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
  chafa_canvas_config_set_canvas_mode(config, mode);
  chafa_canvas_config_set_pixel_mode(config, pixel_mode);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // The palette's colours as they are: no dithering (unless asked for), no
  // preprocessing (which would change flat colours).
  chafa_canvas_config_set_dither_mode(config, dither);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_work_factor(config, work);
  return config;
}

uint32_t PixelAt(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// The nearest colour to 0xRRGGBB among the 240 of a 256-colour terminal
// that are the same everywhere: the 6x6x6 cube (16..231) and the greys
// (232..255), as libchafa's 240-colour mode uses them.
int32_t Nearest240(uint32_t rgb) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int c[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                    static_cast<int>(rgb & 0xFF)};
  int cube = 0, cube_distance = 0;
  for (int k = 0; k < 3; ++k) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kLevels[i] - c[k]) < std::abs(kLevels[best] - c[k])) best = i;
    cube = cube * 6 + best;
    cube_distance += (kLevels[best] - c[k]) * (kLevels[best] - c[k]);
  }
  const int grey_step = std::clamp(((c[0] + c[1] + c[2]) / 3 - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * grey_step;
  int grey_distance = 0;
  for (int k = 0; k < 3; ++k) grey_distance += (grey - c[k]) * (grey - c[k]);
  return grey_distance < cube_distance ? 232 + grey_step : 16 + cube;
}

}  // namespace

bool BlockShape(char32_t ch, uint64_t& shape) {
  const auto rect = [](int x0, int y0, int x1, int y1) {
    uint64_t bits = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) bits |= uint64_t{1} << (y * kRaster + x);
    return bits;
  };
  const int h = kRaster / 2;
  const uint64_t ul = rect(0, 0, h, h), ur = rect(h, 0, kRaster, h), ll = rect(0, h, h, kRaster),
                 lr = rect(h, h, kRaster, kRaster);
  if (ch == U' ') {
    shape = 0;
  } else if (ch >= 0x2581 && ch <= 0x2588) {  // lower eighths up to the full block
    shape = rect(0, kRaster - static_cast<int>(ch - 0x2580), kRaster, kRaster);
  } else if (ch >= 0x2589 && ch <= 0x258F) {  // left seven eighths down to one
    shape = rect(0, 0, kRaster - static_cast<int>(ch - 0x2588), kRaster);
  } else {
    switch (ch) {
      case 0x2580: shape = ul | ur; break;
      case 0x2590: shape = ur | lr; break;
      case 0x2594: shape = rect(0, 0, kRaster, 1); break;
      case 0x2595: shape = rect(kRaster - 1, 0, kRaster, kRaster); break;
      case 0x2596: shape = ll; break;
      case 0x2597: shape = lr; break;
      case 0x2598: shape = ul; break;
      case 0x2599: shape = ul | ll | lr; break;
      case 0x259A: shape = ul | lr; break;
      case 0x259B: shape = ul | ur | ll; break;
      case 0x259C: shape = ul | ur | lr; break;
      case 0x259D: shape = ur; break;
      case 0x259E: shape = ur | ll; break;
      case 0x259F: shape = ur | ll | lr; break;
      default: return false;
    }
  }
  return true;
}

namespace {

// Upscale, for the raster rows of the source rows flagged in redo (all
// when redo is null); the other rows keep what rgb holds.
void UpscaleRows(const detail::Picture& picture, int width, int height, std::vector<uint8_t>& rgb,
                 const std::array<bool, detail::kPictureHeight>* redo) {
  std::array<uint32_t, 256> colours;  // R, G, B in memory order
  for (size_t i = 0; i < 256; ++i) {
    const detail::Rgb8 c = detail::ToRgb8(picture.palette[i]);
    const uint8_t bytes[4] = {c.r, c.g, c.b, 0};
    std::memcpy(&colours[i], bytes, 4);
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  rgb.resize(row_bytes * static_cast<size_t>(height));
  std::vector<int> source_x(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x)
    source_x[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * detail::kPictureWidth / width);
  int previous_source_y = -1;
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>(int64_t{y} * detail::kPictureHeight / height);
    if (redo && !(*redo)[static_cast<size_t>(sy)]) continue;
    uint8_t* out = &rgb[static_cast<size_t>(y) * row_bytes];
    if (sy == previous_source_y) {
      std::memcpy(out, out - row_bytes, row_bytes);
      continue;
    }
    previous_source_y = sy;
    const uint8_t* line = &picture.pixels[static_cast<size_t>(sy) * detail::kPictureWidth];
    // Four bytes a pixel, each write's fourth byte overwritten by the next
    // pixel; the last pixel gets three.
    for (int x = 0; x < width - 1; ++x, out += 3)
      std::memcpy(out, &colours[line[source_x[static_cast<size_t>(x)]]], 4);
    std::memcpy(out, &colours[line[source_x[static_cast<size_t>(width - 1)]]], 3);
  }
}

}  // namespace

void Upscale(const detail::Picture& picture, int width, int height, std::vector<uint8_t>& rgb) {
  UpscaleRows(picture, width, height, rgb, nullptr);
}

SymbolTuning TuningFor(Quality quality) {
  SymbolTuning tuning;
  // Block elements only: every terminal font has them, and they follow
  // the picture's edges well at the sizes a terminal gives. Shades add
  // nothing to these pictures.
  tuning.symbol_tags = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_BLOCK |
                       CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD;
  // The thorough search wherever libchafa searches: below a work factor
  // of 0.8 it compares only a few likely symbols, which loses single
  // points and thin edges.
  tuning.sharp_work = 1.0f;
  tuning.smooth_work = 1.0f;
  if (quality == Quality::Best) {
    // libchafa for every cell that is not exactly a symbol, on a few
    // threads: a picture as good as the fast one's (within 0.01 of the
    // mean colour error) for three to five times the work.
    const unsigned cores = std::thread::hardware_concurrency();
    tuning.threads = static_cast<int>(std::clamp(cores / 2, 1u, 4u));
  } else {
    tuning.threads = 1;
    tuning.solve_two_colours = true;
  }
  return tuning;
}

namespace {

// One thread's canvases (by strip width, for the thorough and the quick
// search) and packing space.
struct Worker {
  std::unordered_map<int, ChafaCanvas*> canvases[2];
  std::vector<uint8_t> strip;

  ~Worker() {
    for (auto& by_width : canvases)
      for (auto& [width, canvas] : by_width) chafa_canvas_unref(canvas);
  }
};

struct TwoColourChoice {
  char32_t ch;
  uint64_t shape;  // the symbol's
};

}  // namespace

struct ChafaRenderer::Impl {
  SymbolTuning tuning;
  ChafaSymbolMap* symbols = nullptr;
  ChafaTermInfo* term = nullptr;
  Graphics graphics = Graphics::Symbols;
  Colours colours = Colours::True;
  int cols = 0, rows = 0, cell_w = 0, cell_h = 0;
  bool configured = false;

  // Symbols.
  std::vector<uint8_t> raster;
  // The picture the raster shows, to find what changed.
  bool have_last = false;
  std::array<uint8_t, detail::kPictureWidth * detail::kPictureHeight> last_pixels{};
  std::array<detail::Rgb6, 256> last_palette{};
  std::vector<uint8_t> dirty;  // a flag a cell: worked out anew
  Grid cells;
  // Two-colour shapes that a symbol shows exactly (the shape is where the
  // symbol's foreground is), as libchafa itself picks them.
  std::unordered_map<uint64_t, char32_t> exact;
  std::unordered_map<uint64_t, TwoColourChoice> two_colours;
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<int> searched[2];  // cells for libchafa: thorough, quick
  int changed = 0;

  // Pixel protocols.
  ChafaCanvas* image = nullptr;
  std::vector<uint8_t> pixels;

  void Drop() {
    workers.clear();
    if (image) chafa_canvas_unref(image);
    image = nullptr;
    have_last = false;
    configured = false;
  }

  ChafaCanvasMode SymbolMode() const {
    return colours == Colours::Indexed256 ? CHAFA_CANVAS_MODE_INDEXED_240
                                          : CHAFA_CANVAS_MODE_TRUECOLOR;
  }

  ChafaCanvas* CanvasFor(Worker& worker, int kind, int width) const {
    ChafaCanvas*& canvas = worker.canvases[kind][width];
    if (!canvas) {
      ChafaCanvasConfig* config =
          NewConfig(width, 1, cell_w, cell_h, SymbolMode(), CHAFA_PIXEL_MODE_SYMBOLS, symbols,
                    kind == 0 ? tuning.sharp_work : tuning.smooth_work,
                    static_cast<ChafaDitherMode>(tuning.dither_mode));
      canvas = chafa_canvas_new(config);
      chafa_canvas_config_unref(config);
    }
    return canvas;
  }

  // Asks libchafa, shape by shape, which symbol it shows each block
  // element's shape with; those it shows exactly need no search later.
  void LearnExactShapes() {
    exact.clear();
    ChafaCanvasConfig* config = NewConfig(1, 1, 8, 16, CHAFA_CANVAS_MODE_TRUECOLOR,
                                          CHAFA_PIXEL_MODE_SYMBOLS, symbols, 1.0f);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    std::array<uint8_t, kRaster * kRaster * 3> pixels;
    for (char32_t ch = 0x2580; ch <= 0x259F; ++ch) {
      uint64_t shape = 0;
      if (!BlockShape(ch, shape) || shape == ~uint64_t{0}) continue;
      for (int i = 0; i < kRaster * kRaster; ++i)
        std::memset(&pixels[static_cast<size_t>(i) * 3], (shape >> i & 1) ? 0xFF : 0x00, 3);
      chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, pixels.data(), kRaster, kRaster,
                                   kRaster * 3);
      const char32_t got = static_cast<char32_t>(chafa_canvas_get_char_at(canvas, 0, 0));
      gint fg = 0, bg = 0;
      chafa_canvas_get_raw_colors_at(canvas, 0, 0, &fg, &bg);
      uint64_t got_shape = 0;
      if (!BlockShape(got, got_shape)) continue;
      const uint32_t white = 0xFFFFFF;
      if ((got_shape == shape && (fg & 0xFFFFFF) == white && (bg & 0xFFFFFF) == 0) ||
          (got_shape == ~shape && (fg & 0xFFFFFF) == 0 && (bg & 0xFFFFFF) == white))
        exact.emplace(got_shape, got);
    }
    chafa_canvas_unref(canvas);
  }

  const uint8_t* CellOrigin(const std::vector<uint8_t>& r, int cx, int cy) const {
    const size_t row_bytes = static_cast<size_t>(cols) * kRaster * 3;
    return &r[static_cast<size_t>(cy) * kRaster * row_bytes +
              static_cast<size_t>(cx) * kRaster * 3];
  }

  // Brings the raster to the picture and flags the cells that show a
  // source pixel whose index or colour changed.
  void Update(const detail::Picture& picture) {
    const int width = cols * kRaster, height = rows * kRaster;
    dirty.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0);
    if (!have_last) {
      UpscaleRows(picture, width, height, raster, nullptr);
      std::fill(dirty.begin(), dirty.end(), 1);
    } else {
      // A source pixel changed when the colour it shows did.
      std::array<uint32_t, 256> now_colour, last_colour;
      for (size_t i = 0; i < 256; ++i) {
        const detail::Rgb6 a = picture.palette[i], b = last_palette[i];
        now_colour[i] = uint32_t{a.r} << 16 | uint32_t{a.g} << 8 | a.b;
        last_colour[i] = uint32_t{b.r} << 16 | uint32_t{b.g} << 8 | b.b;
      }
      const bool recoloured = now_colour != last_colour;
      // The cells that show source column x: first_cell[x] to last_cell[x]
      // (none when first > last); raster x shows source x * 320 / width.
      std::array<int, detail::kPictureWidth> first_cell, last_cell;
      for (int x = 0; x < detail::kPictureWidth; ++x) {
        const int rx0 = (x * width + detail::kPictureWidth - 1) / detail::kPictureWidth,
                  rx1 = ((x + 1) * width + detail::kPictureWidth - 1) / detail::kPictureWidth;
        first_cell[static_cast<size_t>(x)] = rx0 / kRaster;
        last_cell[static_cast<size_t>(x)] = rx0 < rx1 ? (rx1 - 1) / kRaster : -1;
      }
      std::array<bool, detail::kPictureHeight> redo{};
      for (int sy = 0; sy < detail::kPictureHeight; ++sy) {
        const uint8_t* now = &picture.pixels[static_cast<size_t>(sy) * detail::kPictureWidth];
        const uint8_t* before = &last_pixels[static_cast<size_t>(sy) * detail::kPictureWidth];
        if (!recoloured && std::memcmp(now, before, detail::kPictureWidth) == 0) continue;
        const int ry0 = (sy * height + detail::kPictureHeight - 1) / detail::kPictureHeight,
                  ry1 = ((sy + 1) * height + detail::kPictureHeight - 1) / detail::kPictureHeight;
        if (ry0 >= ry1) continue;  // not shown at this size
        for (int x = 0; x < detail::kPictureWidth; ++x) {
          if (now_colour[now[x]] == last_colour[before[x]]) continue;
          redo[static_cast<size_t>(sy)] = true;
          for (int cy = ry0 / kRaster; cy <= (ry1 - 1) / kRaster; ++cy)
            for (int cx = first_cell[static_cast<size_t>(x)];
                 cx <= last_cell[static_cast<size_t>(x)]; ++cx)
              dirty[static_cast<size_t>(cy * cols + cx)] = 1;
        }
      }
      UpscaleRows(picture, width, height, raster, &redo);
    }
    last_pixels = picture.pixels;
    last_palette = picture.palette;
    have_last = true;
  }

  // Sets the cell when one or two colours show it exactly (or, solving
  // two colours, best).
  bool Settle(int cx, int cy) {
    if (!SettleTrue(cx, cy)) return false;
    if (colours == Colours::Indexed256) {
      Cell& cell = cells.At(cx, cy);
      cell.fg = Nearest240(static_cast<uint32_t>(cell.fg));
      cell.bg = Nearest240(static_cast<uint32_t>(cell.bg));
    }
    return true;
  }

  bool SettleTrue(int cx, int cy) {
    const size_t row_bytes = static_cast<size_t>(cols) * kRaster * 3;
    const uint8_t* origin = CellOrigin(raster, cx, cy);
    const uint32_t a = PixelAt(origin);
    uint32_t b = a;
    uint64_t shape = 0;  // where the cell has colour a
    uint64_t row_shape = 0;
    for (int y = 0; y < kRaster; ++y) {
      const uint8_t* p = origin + y * row_bytes;
      // Rows often repeat the one above (pixels are taller than a raster
      // pixel).
      if (y == 0 || std::memcmp(p, p - row_bytes, kRaster * 3) != 0) {
        row_shape = 0;
        for (int x = 0; x < kRaster; ++x, p += 3) {
          const uint32_t c = PixelAt(p);
          if (c == a) {
            row_shape |= uint64_t{1} << x;
          } else if (b == a) {
            b = c;
          } else if (c != b) {
            return false;  // three colours or more
          }
        }
      }
      shape |= row_shape << (y * kRaster);
    }
    Cell& cell = cells.At(cx, cy);
    if (a == b) {
      cell = {U' ', static_cast<int32_t>(a), static_cast<int32_t>(a)};
      return true;
    }
    if (const auto it = exact.find(shape); it != exact.end()) {
      cell = {it->second, static_cast<int32_t>(a), static_cast<int32_t>(b)};
      return true;
    }
    if (const auto it = exact.find(~shape); it != exact.end()) {
      cell = {it->second, static_cast<int32_t>(b), static_cast<int32_t>(a)};
      return true;
    }
    if (!tuning.solve_two_colours) return false;
    const TwoColourChoice choice = ChooseForTwoColours(shape);
    const uint64_t covered = choice.shape;
    cell = {choice.ch, Mix(a, b, shape & covered, ~shape & covered),
            Mix(a, b, shape & ~covered, ~shape & ~covered)};
    if (cell.ch == U' ') cell.fg = cell.bg;
    return true;
  }

  // The symbol that shows a cell of two colours, a where shape is set, with
  // the least error when each of its parts takes the mean colour of the
  // pixels under it. That error is |a - b| times the sum over the two parts
  // of na * nb / (na + nb) (na, nb: pixels of a and b in the part), for the
  // absolute and the squared error alike, so the choice depends on the shape
  // only and is kept.
  TwoColourChoice ChooseForTwoColours(uint64_t shape) {
    if (const auto it = two_colours.find(shape); it != two_colours.end()) return it->second;
    const auto part = [&](uint64_t region) {
      const int na = std::popcount(region & shape), nb = std::popcount(region & ~shape);
      return na + nb == 0 ? 0.0 : double(na) * nb / (na + nb);
    };
    TwoColourChoice best{U' ', 0};
    double least = part(~uint64_t{0});
    for (const auto& [symbol_shape, ch] : exact) {
      const double error = part(symbol_shape) + part(~symbol_shape);
      if (error < least || (error == least && ch < best.ch)) {
        least = error;
        best = {ch, symbol_shape};
      }
    }
    two_colours.emplace(shape, best);
    return best;
  }

  // The mean colour of na pixels of a and nb of b (given as their bits).
  static int32_t Mix(uint32_t a, uint32_t b, uint64_t a_bits, uint64_t b_bits) {
    const uint32_t na = static_cast<uint32_t>(std::popcount(a_bits));
    const uint32_t nb = static_cast<uint32_t>(std::popcount(b_bits));
    if (na + nb == 0) return static_cast<int32_t>(a);
    uint32_t mixed = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t channel =
          ((a >> shift & 0xFF) * na + (b >> shift & 0xFF) * nb + (na + nb) / 2) / (na + nb);
      mixed |= channel << shift;
    }
    return static_cast<int32_t>(mixed);
  }

  // Whether a cell has sharp detail, for the search.
  bool Sharp(int cx, int cy) const {
    const size_t row_bytes = static_cast<size_t>(cols) * kRaster * 3;
    const uint8_t* origin = CellOrigin(raster, cx, cy);
    for (int y = 0; y < kRaster; ++y) {
      const uint8_t* p = origin + y * row_bytes;
      for (int x = 1; x < kRaster; ++x, p += 3) {
        const int step = std::abs(p[3] - p[0]) + std::abs(p[4] - p[1]) + std::abs(p[5] - p[2]);
        if (step >= kSharpStep) return true;
      }
    }
    return false;
  }

  // One strip of cells (indexes into the area) through libchafa.
  void Search(Worker& worker, int kind, const int* cell_index, int count) {
    const size_t row_bytes = static_cast<size_t>(cols) * kRaster * 3;
    const size_t strip_row = static_cast<size_t>(count) * kRaster * 3;
    worker.strip.resize(strip_row * kRaster);
    for (int i = 0; i < count; ++i) {
      const int cx = cell_index[i] % cols, cy = cell_index[i] / cols;
      const uint8_t* from = CellOrigin(raster, cx, cy);
      for (int y = 0; y < kRaster; ++y)
        std::memcpy(
            &worker
                 .strip[static_cast<size_t>(y) * strip_row + static_cast<size_t>(i) * kRaster * 3],
            from + y * row_bytes, kRaster * 3);
    }
    ChafaCanvas* canvas = CanvasFor(worker, kind, count);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, worker.strip.data(), count * kRaster,
                                 kRaster, static_cast<gint>(strip_row));
    for (int i = 0; i < count; ++i) {
      gint fg = 0, bg = 0;
      chafa_canvas_get_raw_colors_at(canvas, i, 0, &fg, &bg);
      Cell cell{static_cast<char32_t>(chafa_canvas_get_char_at(canvas, i, 0)), std::max(fg, 0),
                std::max(bg, 0)};
      if (cell.ch == U' ')
        cell.fg = cell.bg;
      else if (cell.ch == kFullBlock)
        cell.bg = cell.fg;
      cells.At(cell_index[i] % cols, cell_index[i] / cols) = cell;
    }
  }
};

ChafaRenderer::ChafaRenderer(const SymbolTuning& tuning) : impl_(std::make_unique<Impl>()) {
  impl_->tuning = tuning;
  impl_->tuning.threads = std::max(tuning.threads, 1);
  // The strips are the unit of parallel work; libchafa's own pool would
  // only add threads that wait on each other.
  chafa_set_n_threads(1);
  impl_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(impl_->symbols, static_cast<ChafaSymbolTags>(tuning.symbol_tags));
  impl_->LearnExactShapes();
}

ChafaRenderer::~ChafaRenderer() {
  impl_->Drop();
  chafa_symbol_map_unref(impl_->symbols);
  if (impl_->term) chafa_term_info_unref(impl_->term);
}

void ChafaRenderer::Configure(Graphics graphics, Colours colours, int cols, int rows, int cell_w,
                              int cell_h, void* term) {
  Impl& s = *impl_;
  if (cell_w <= 0 || cell_h <= 0) {
    // A usual cell when the terminal does not tell its pixel size.
    cell_w = 10;
    cell_h = 20;
  }
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  auto* term_info = static_cast<ChafaTermInfo*>(term);
  if (term_info != s.term) {
    if (term_info) chafa_term_info_ref(term_info);
    if (s.term) chafa_term_info_unref(s.term);
    s.term = term_info;
  }
  if (s.configured && s.graphics == graphics && s.colours == colours && s.cols == cols &&
      s.rows == rows && s.cell_w == cell_w && s.cell_h == cell_h)
    return;
  s.Drop();
  s.graphics = graphics;
  s.colours = colours;
  s.cols = cols;
  s.rows = rows;
  s.cell_w = cell_w;
  s.cell_h = cell_h;
  s.configured = true;
  if (graphics == Graphics::Symbols) {
    for (int i = 0; i < s.tuning.threads; ++i) s.workers.push_back(std::make_unique<Worker>());
    s.cells.Reset(cols, rows);
    return;
  }
  ChafaPixelMode pixel_mode = CHAFA_PIXEL_MODE_SIXELS;
  if (graphics == Graphics::Kitty) pixel_mode = CHAFA_PIXEL_MODE_KITTY;
  if (graphics == Graphics::Iterm) pixel_mode = CHAFA_PIXEL_MODE_ITERM2;
  ChafaCanvasConfig* config = NewConfig(cols, rows, cell_w, cell_h, CHAFA_CANVAS_MODE_TRUECOLOR,
                                        pixel_mode, s.symbols, 0.5f);
  s.image = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
}

void ChafaRenderer::DrawSymbols(const detail::Picture& picture, int x, int y, Grid& screen) {
  Impl& s = *impl_;
  if (s.workers.empty()) return;
  s.Update(picture);

  s.changed = 0;
  for (auto& list : s.searched) list.clear();
  for (int cy = 0; cy < s.rows; ++cy)
    for (int cx = 0; cx < s.cols; ++cx) {
      if (!s.dirty[static_cast<size_t>(cy * s.cols + cx)]) continue;
      ++s.changed;
      if (!s.Settle(cx, cy)) s.searched[s.Sharp(cx, cy) ? 0 : 1].push_back(cy * s.cols + cx);
    }

  struct Strip {
    int kind;
    const int* cells;
    int count;
  };
  std::vector<Strip> strips;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<int>& list = s.searched[kind];
    for (size_t i = 0; i < list.size(); i += kStripCells)
      strips.push_back(
          {kind, &list[i], static_cast<int>(std::min<size_t>(kStripCells, list.size() - i))});
  }
  std::atomic<size_t> next{0};
  const auto work = [&](Worker* worker) {
    for (size_t i; (i = next.fetch_add(1)) < strips.size();)
      s.Search(*worker, strips[i].kind, strips[i].cells, strips[i].count);
  };
  std::vector<std::thread> helpers;
  const size_t helper_count = std::min(s.workers.size() - 1, strips.size() / 2);
  for (size_t i = 0; i < helper_count; ++i) helpers.emplace_back(work, s.workers[i + 1].get());
  work(s.workers[0].get());
  for (std::thread& helper : helpers) helper.join();

  for (int cy = 0; cy < s.rows; ++cy)
    for (int cx = 0; cx < s.cols; ++cx) {
      const int sx = x + cx, sy = y + cy;
      if (sx >= 0 && sy >= 0 && sx < screen.cols && sy < screen.rows)
        screen.At(sx, sy) = s.cells.At(cx, cy);
    }
}

int ChafaRenderer::CellsChanged() const { return impl_->changed; }
int ChafaRenderer::CellsSearched() const {
  return static_cast<int>(impl_->searched[0].size() + impl_->searched[1].size());
}

void ChafaRenderer::PrintImage(const detail::Picture& picture, std::string& out) {
  Impl& s = *impl_;
  if (!s.image) return;
  // The image at the size it is shown, so that libchafa's scaling, which
  // blends, has nothing to do.
  const int width = s.cols * s.cell_w, height = s.rows * s.cell_h;
  Upscale(picture, width, height, s.pixels);
  chafa_canvas_draw_all_pixels(s.image, CHAFA_PIXEL_RGB8, s.pixels.data(), width, height,
                               width * 3);
  GString* printed = chafa_canvas_print(s.image, s.term);
  out.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
}

}  // namespace demolib::terminal
