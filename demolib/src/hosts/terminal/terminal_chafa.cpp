// libchafa for the terminal display.
//
// Working out symbols is libchafa's costly part (several microseconds a
// cell), so the picture is cut into tiles of cells, each with a canvas of
// its own: a tile whose pixels did not change keeps its cells, and changed
// tiles are shared among a few threads. The picture is scaled to exactly 8x8
// pixels a cell (libchafa's own cell raster) beforehand, so that tiles meet
// without seams and libchafa does no resampling of its own.
#include "hosts/terminal/terminal_chafa.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace demolib::terminal {
namespace {

constexpr int kRaster = 8;     // pixels a cell side in libchafa's matching
constexpr int kTileCols = 16;  // cells a tile
constexpr int kTileRows = 5;
constexpr char32_t kFullBlock = U'\u2588';

struct Tile {
  int x = 0, y = 0, cols = 0, rows = 0;  // cells, in the picture's area
  // The quick search suits smooth colour; sharp detail (single points,
  // letters, edges) keeps its shape only with the thorough one, which
  // costs about three times as much.
  ChafaCanvas* quick = nullptr;
  ChafaCanvas* thorough = nullptr;
  ChafaCanvas* used = nullptr;  // the one that drew the tile last
};

// A step between neighbouring pixels this large (sum over red, green and
// blue) counts as sharp detail.
constexpr int kSharpStep = 96;

ChafaCanvasConfig* NewConfig(int cols, int rows, int cell_w, int cell_h, ChafaCanvasMode mode,
                             ChafaPixelMode pixel_mode, const ChafaSymbolMap* symbols, float work) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
  chafa_canvas_config_set_canvas_mode(config, mode);
  chafa_canvas_config_set_pixel_mode(config, pixel_mode);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // The palette's colours as they are: no dithering, no preprocessing
  // (which would change flat colours).
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_work_factor(config, work);
  return config;
}

}  // namespace

void Upscale(const detail::Picture& picture, int width, int height, std::vector<uint8_t>& rgb) {
  std::array<std::array<uint8_t, 3>, 256> colours;
  for (size_t i = 0; i < 256; ++i) {
    const detail::Rgb6 c = picture.palette[i];
    colours[i] = {detail::Expand6(c.r), detail::Expand6(c.g), detail::Expand6(c.b)};
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  rgb.resize(row_bytes * static_cast<size_t>(height));
  std::vector<int> source_x(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x)
    source_x[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * 320 / width);
  int previous_source_y = -1;
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>(int64_t{y} * 200 / height);
    uint8_t* out = &rgb[static_cast<size_t>(y) * row_bytes];
    if (sy == previous_source_y) {
      std::memcpy(out, out - row_bytes, row_bytes);
      continue;
    }
    previous_source_y = sy;
    const uint8_t* line = &picture.pixels[static_cast<size_t>(sy) * 320];
    for (int x = 0; x < width; ++x) {
      const auto& c = colours[line[source_x[static_cast<size_t>(x)]]];
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
      out += 3;
    }
  }
}

struct ChafaRenderer::Impl {
  int threads = 1;
  ChafaSymbolMap* symbols = nullptr;
  ChafaTermInfo* term = nullptr;
  Graphics graphics = Graphics::Symbols;
  Colours colours = Colours::True;
  int cols = 0, rows = 0, cell_w = 0, cell_h = 0;
  bool configured = false;

  // Symbols.
  std::vector<Tile> tiles;
  std::vector<uint8_t> raster, last_raster;
  bool have_last = false;
  Grid cells;
  int drawn = 0;

  // Pixel protocols.
  ChafaCanvas* image = nullptr;
  std::vector<uint8_t> pixels;

  void Drop() {
    for (Tile& tile : tiles) {
      chafa_canvas_unref(tile.quick);
      chafa_canvas_unref(tile.thorough);
    }
    tiles.clear();
    if (image) chafa_canvas_unref(image);
    image = nullptr;
    have_last = false;
    configured = false;
  }

  bool TileChanged(const Tile& tile) const {
    if (!have_last) return true;
    const size_t row_bytes = static_cast<size_t>(cols) * kRaster * 3;
    const size_t offset = static_cast<size_t>(tile.x) * kRaster * 3;
    const size_t length = static_cast<size_t>(tile.cols) * kRaster * 3;
    for (int y = tile.y * kRaster; y < (tile.y + tile.rows) * kRaster; ++y) {
      const size_t at = static_cast<size_t>(y) * row_bytes + offset;
      if (std::memcmp(&raster[at], &last_raster[at], length) != 0) return true;
    }
    return false;
  }

  bool Sharp(const uint8_t* origin, size_t row_bytes, int width, int height) const {
    for (int y = 0; y < height; ++y) {
      const uint8_t* p = origin + static_cast<size_t>(y) * row_bytes;
      for (int x = 1; x < width; ++x, p += 3) {
        const int step = std::abs(p[3] - p[0]) + std::abs(p[4] - p[1]) + std::abs(p[5] - p[2]);
        if (step >= kSharpStep) return true;
      }
    }
    return false;
  }

  void DrawTile(Tile& tile) const {
    const size_t row_bytes = static_cast<size_t>(cols) * kRaster * 3;
    const uint8_t* origin = &raster[static_cast<size_t>(tile.y) * kRaster * row_bytes +
                                    static_cast<size_t>(tile.x) * kRaster * 3];
    const int width = tile.cols * kRaster, height = tile.rows * kRaster;
    tile.used = Sharp(origin, row_bytes, width, height) ? tile.thorough : tile.quick;
    chafa_canvas_draw_all_pixels(tile.used, CHAFA_PIXEL_RGB8, origin, width, height,
                                 static_cast<gint>(row_bytes));
  }

  void ReadTile(const Tile& tile) {
    for (int y = 0; y < tile.rows; ++y)
      for (int x = 0; x < tile.cols; ++x) {
        gint fg = 0, bg = 0;
        chafa_canvas_get_raw_colors_at(tile.used, x, y, &fg, &bg);
        Cell cell{static_cast<char32_t>(chafa_canvas_get_char_at(tile.used, x, y)), std::max(fg, 0),
                  std::max(bg, 0)};
        if (cell.ch == U' ')
          cell.fg = cell.bg;
        else if (cell.ch == kFullBlock)
          cell.bg = cell.fg;
        cells.At(tile.x + x, tile.y + y) = cell;
      }
  }
};

ChafaRenderer::ChafaRenderer(int threads) : impl_(std::make_unique<Impl>()) {
  impl_->threads = std::max(threads, 1);
  // The tiles are the unit of parallel work; libchafa's own pool would
  // only add threads that wait on each other.
  chafa_set_n_threads(1);
  // Block elements only: every terminal font has them, and they follow
  // the picture's edges well at the sizes a terminal gives.
  impl_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      impl_->symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                   CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_HALF |
                                                   CHAFA_SYMBOL_TAG_QUAD));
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
    const ChafaCanvasMode mode = colours == Colours::Indexed256 ? CHAFA_CANVAS_MODE_INDEXED_240
                                                                : CHAFA_CANVAS_MODE_TRUECOLOR;
    for (int y = 0; y < rows; y += kTileRows)
      for (int x = 0; x < cols; x += kTileCols) {
        Tile tile{x, y, std::min(kTileCols, cols - x), std::min(kTileRows, rows - y)};
        for (ChafaCanvas** canvas : {&tile.quick, &tile.thorough}) {
          ChafaCanvasConfig* config =
              NewConfig(tile.cols, tile.rows, cell_w, cell_h, mode, CHAFA_PIXEL_MODE_SYMBOLS,
                        s.symbols, canvas == &tile.quick ? 0.0f : 1.0f);
          *canvas = chafa_canvas_new(config);
          chafa_canvas_config_unref(config);
        }
        s.tiles.push_back(tile);
      }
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
  if (s.tiles.empty()) return;
  std::swap(s.raster, s.last_raster);
  Upscale(picture, s.cols * kRaster, s.rows * kRaster, s.raster);

  std::vector<Tile*> changed;
  for (Tile& tile : s.tiles)
    if (s.TileChanged(tile)) changed.push_back(&tile);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < changed.size();) s.DrawTile(*changed[i]);
  };
  std::vector<std::thread> helpers;
  const size_t helper_count = std::min(static_cast<size_t>(s.threads - 1), changed.size() / 2);
  for (size_t i = 0; i < helper_count; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  for (const Tile* tile : changed) s.ReadTile(*tile);
  s.have_last = true;
  s.drawn = static_cast<int>(changed.size());

  for (int cy = 0; cy < s.rows; ++cy)
    for (int cx = 0; cx < s.cols; ++cx) {
      const int sx = x + cx, sy = y + cy;
      if (sx >= 0 && sy >= 0 && sx < screen.cols && sy < screen.rows)
        screen.At(sx, sy) = s.cells.At(cx, cy);
    }
}

int ChafaRenderer::TilesDrawn() const { return impl_->drawn; }
int ChafaRenderer::TileCount() const { return static_cast<int>(impl_->tiles.size()); }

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
