// Graphics in the terminal through libchafa: block symbols in cells, or the
// image of a pixel protocol (sixels, kitty, iTerm2).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_render.h"
#include "machine/picture.h"

namespace demolib::terminal {

// The 320x200 picture scaled to width x height by repeating pixels (the
// picture is pixel art: no blending), as 8-bit RGB through its palette.
void Upscale(const detail::Picture& picture, int width, int height, std::vector<uint8_t>& rgb);

class ChafaRenderer {
 public:
  // threads: how many threads may draw symbols at once.
  explicit ChafaRenderer(int threads = 1);
  ~ChafaRenderer();
  ChafaRenderer(const ChafaRenderer&) = delete;
  ChafaRenderer& operator=(const ChafaRenderer&) = delete;

  // Sets the output: cols x rows cells; the cell's pixel size matters for
  // pixel protocols only (0: unknown). term is the terminal's sequences (a
  // ChafaTermInfo*, referenced while in use).
  void Configure(Graphics graphics, Colours colours, int cols, int rows, int cell_w, int cell_h,
                 void* term);

  // Symbols: the picture into the cells of screen at its area's corner
  // (x, y). Only the parts whose pixels changed since the last call are
  // worked out anew.
  void DrawSymbols(const detail::Picture& picture, int x, int y, Grid& screen);
  // How many of the tiles the last DrawSymbols worked out, of how many.
  int TilesDrawn() const;
  int TileCount() const;

  // Pixel protocols: the image's bytes, to be written at the area's corner.
  void PrintImage(const detail::Picture& picture, std::string& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace demolib::terminal
