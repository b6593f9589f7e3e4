// SPDX-License-Identifier: MIT
// Puts pictures into a window: sharp or integer scaling, through SDL's
// renderer (with a GPU) or straight into the window's framebuffer, and
// only what changed since the picture on the screen.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "hosts/window/window_damage.h"
#include "hosts/window/window_overlay.h"
#include "hosts/window/window_scale.h"
#include "picture/text_render.h"

namespace demolib::detail {

class WindowPainter {
 public:
  // renderer null: the framebuffer path. Neither is owned.
  WindowPainter(SDL_Window* window, SDL_Renderer* renderer, bool square_pixels, Scaling scaling);
  ~WindowPainter();
  WindowPainter(const WindowPainter&) = delete;
  WindowPainter& operator=(const WindowPainter&) = delete;

  // Shows the picture as at tick (the cursor's and blinking characters'
  // phases). Returns whether anything was drawn: nothing is when the
  // picture on the screen would look the same.
  bool Show(const Picture& picture, int64_t tick);
  // The window was exposed, resized or switched: the next picture is
  // drawn whole.
  void Invalidate() { full_ = true; }
  // The display's connection is gone: the textures are left to the
  // process's end (freeing them would wait for the server).
  void Abandon() {
    texture_ = sharp_ = nullptr;
    overlay_textures_.clear();
  }
  // Boxes drawn over every picture on the screen, never into the picture
  // (not owned; null: none). A change of them is drawn at the next Show.
  void SetOverlay(WindowOverlay* overlay) { overlay_ = overlay; }
  // Draws the overlay's change over the picture on the screen when no new
  // picture comes (a seek shows none until its end).
  void Refresh() {
    if (!shown_valid_) return;
    const Picture picture = shown_;
    Show(picture, shown_tick_);
  }
  // A strip of width pixels at the window's right kept for a panel (0:
  // none), which draw puts into the renderer's frame before each present
  // (the framebuffer path leaves the strip to its owner).
  using PanelDraw = std::function<void(SDL_Renderer* renderer, const SDL_Rect& strip)>;
  void SetPanel(int width, PanelDraw draw) {
    panel_w_ = width;
    panel_draw_ = std::move(draw);
    full_ = true;
  }
  // Where the picture is in the window, and the picture shown drawn again
  // (the renderer's frame is drawn whole).
  const Rect& Placed() const { return rect_; }
  void Redraw(int64_t tick) {
    if (!shown_valid_) return;
    full_ = true;
    const Picture again = shown_;
    Show(again, tick);
  }

 private:
  bool Prepare(bool text, int& source_w, int& source_h);
  void Source(const Picture& picture, bool cursor, bool blink, bool full);
  void DrawFramebuffer(bool full);
  void DrawRenderer(int source_w, int source_h);
  bool OverlayDue();
  void OverlayFramebuffer(SDL_Surface* target, bool full);
  void OverlayRenderer();

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  const bool square_;
  const Scaling scaling_;
  SDL_Surface* surface_ = nullptr;  // the framebuffer path's target
  SDL_Surface* shadow_ = nullptr;   // when the window's format is not 8 bits a channel
  SDL_Texture* texture_ = nullptr;  // the renderer path's source
  SDL_Texture* sharp_ = nullptr;    // and its whole-factor enlargement
  int texture_w_ = 0, texture_h_ = 0, sharp_w_ = 0, sharp_h_ = 0;
  int out_w_ = 0, out_h_ = 0;
  Rect rect_, last_rect_;
  SDL_Surface* last_target_ = nullptr;
  uint32_t format_ = 0, last_format_ = 0;
  bool full_ = true;
  bool warned_ = false;
  int panel_w_ = 0;
  PanelDraw panel_draw_;

  // The picture on the screen, and the one being drawn, as indexes and
  // colours in the target's format.
  Picture shown_;
  bool shown_cursor_ = false, shown_blink_ = false, shown_valid_ = false;
  int64_t shown_tick_ = 0;
  std::array<uint32_t, 256> lut_{}, shown_lut_{};
  std::vector<uint8_t> text_indexes_;
  const uint8_t* source_ = nullptr;
  Damage damage_;
  Scaler scaler_;
  std::vector<Rect> source_rects_;
  std::vector<SDL_Rect> update_rects_;

  // The overlay, the generation of it on the screen and where its boxes are
  // there (the framebuffer path), or its boxes as textures (the renderer's).
  WindowOverlay* overlay_ = nullptr;
  uint64_t overlay_drawn_ = 0;
  std::vector<Rect> overlay_rects_;
  std::vector<SDL_Texture*> overlay_textures_;
  std::vector<uint32_t> overlay_argb_;
};

}  // namespace demolib::detail
