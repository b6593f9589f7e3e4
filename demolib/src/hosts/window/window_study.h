// SPDX-License-Identifier: MIT
// The window's study view: a panel beside the picture with the moment the
// run hands over (the tick, the timeline, the palette as a 16x16 grid, the
// registers, the program's own state, the speaker), the pixel under the
// mouse, and on request the pixels the tick wrote over a dimmed picture.
// The panel is drawn in the VGA text font into a buffer of its own; the
// painter puts it beside the picture, which it leaves exact.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/window/window_scale.h"
#include "run/study_moment.h"

namespace demolib::detail {

class StudyPanel {
 public:
  // The panel's width, and the least height that shows all of it.
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 840;

  explicit StudyPanel(bool shown) : shown_(shown) {}

  bool Shown() const { return shown_; }
  void SetShown(bool shown);
  // The pixels the tick wrote over a dimmed picture, instead of the picture.
  bool Highlighting() const {
    return shown_ && highlight_ && moment_.has_previous && !moment_.picture.text;
  }
  void ToggleHighlight();
  int64_t MomentTick() const { return moment_.tick; }

  void SetMoment(const host::StudyMoment& moment);
  // The mouse at (x, y) in the window, with the picture at picture_rect
  // and the panel from panel_x on.
  void Mouse(int x, int y, const Rect& picture_rect, int panel_x);
  // Whether the panel needs drawing again.
  bool Dirty() const { return dirty_; }
  void MarkDirty() { dirty_ = true; }

  // Draws the panel into its buffer, h rows of kWidth pixels, 0xAARRGGBB.
  std::vector<uint32_t>& Render(int h);
  // The picture with the tick's writes in bright colours and the rest dim,
  // when the moment is of tick.
  const Picture& Highlighted(const Picture& picture);

 private:
  void Text(int column, int row, const std::string& text, uint32_t colour);
  void Fill(int x, int y, int w, int h, uint32_t colour);
  void DrawGrid(int x0, int y0);
  std::string PixelLine() const;
  std::string ColourLine() const;

  bool shown_;
  bool highlight_ = false;
  bool dirty_ = true;
  host::StudyMoment moment_;
  // The pixel under the mouse (-1: none) and the colour under it in the grid.
  int mouse_px_ = -1, mouse_py_ = -1, mouse_colour_ = -1;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  Picture highlighted_;
};

}  // namespace demolib::detail
