// SPDX-License-Identifier: MIT
// Graphics in the terminal through libchafa: block symbols in cells, or the
// image of a pixel protocol (sixels, kitty, iTerm2).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/picture.h"
#include "hosts/terminal/terminal_render.h"

namespace demolib::terminal {

// The 320x200 picture scaled to width x height by repeating pixels (the
// picture is pixel art: no blending), as 8-bit RGB through its palette.
void Upscale(const detail::Picture& picture, int width, int height, std::vector<uint8_t>& rgb);

// How symbols are worked out: which symbols libchafa may choose from, and
// how thoroughly it searches (its work factor, 0 to 1) in tiles with sharp
// detail and in smooth ones.
struct SymbolTuning {
  uint32_t symbol_tags = 0;  // ChafaSymbolTags
  float sharp_work = 1.0f;
  float smooth_work = 0.0f;
  int threads = 1;  // how many threads may draw symbols at once
  // Cells of two colours get the block element that shows them best
  // without libchafa's search.
  bool solve_two_colours = false;
  int dither_mode = 0;  // ChafaDitherMode: none, for the palette's flat colours
};

// The terminal's picture qualities (--terminal-quality).
enum class Quality { Fast, Best };
SymbolTuning TuningFor(Quality quality);

// The 8x8 shape of a block element (bit y * 8 + x set where it shows its
// foreground); false for other characters and the shades.
bool BlockShape(char32_t ch, uint64_t& shape);

class ChafaRenderer {
 public:
  explicit ChafaRenderer(const SymbolTuning& tuning = TuningFor(Quality::Fast));
  ~ChafaRenderer();
  ChafaRenderer(const ChafaRenderer&) = delete;
  ChafaRenderer& operator=(const ChafaRenderer&) = delete;

  // Sets the output: cols x rows cells; the cell's pixel size matters for
  // pixel protocols only (0: unknown). term is the terminal's sequences (a
  // ChafaTermInfo*, referenced while in use).
  void Configure(Graphics graphics, Colours colours, int cols, int rows, int cell_w, int cell_h,
                 void* term);

  // Symbols: the picture into the cells of screen at its area's corner
  // (x, y). Only the cells whose pixels changed since the last call are
  // worked out anew.
  void DrawSymbols(const detail::Picture& picture, int x, int y, Grid& screen);
  // Of the cells the last DrawSymbols worked out anew, how many, and how
  // many of those needed libchafa's search.
  int CellsChanged() const;
  int CellsSearched() const;

  // Pixel protocols: the image's bytes, to be written at the area's corner.
  void PrintImage(const detail::Picture& picture, std::string& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace demolib::terminal
