// SPDX-License-Identifier: MIT
#include "hosts/window/window_paint.h"

#include <algorithm>
#include <string>

#include "picture/palette.h"
#include "run/messages.h"

namespace demolib::detail {

namespace {

// Blending works on the bytes of a pixel: each channel must be one.
bool ByteChannels(const SDL_PixelFormat* f) {
  // A mask must cover one whole byte: 0x00FF0000 passes, while a ten-bit channel such as
  // 0x3FF00000 fails and sends Prepare to the shadow surface.
  auto byte = [](uint32_t m) {
    return m == 0xFFu || m == 0xFF00u || m == 0xFF0000u || m == 0xFF000000u;
  };
  return f->BytesPerPixel == 4 && byte(f->Rmask) && byte(f->Gmask) && byte(f->Bmask);
}

// Above this share of changed tiles the whole picture is sent at once.
constexpr double kWholeShare = 0.5;
// More rectangles than this cost the X server more than they save.
constexpr size_t kMaxRects = 32;

SDL_Rect ToSdl(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

// The text buffer gets its full size here, one byte a pixel, so that text can go through the same
// index-and-colour-table drawing as a graphics picture.
WindowPainter::WindowPainter(SDL_Window* window, SDL_Renderer* renderer, bool square_pixels,
                             Scaling scaling)
    : window_(window),
      renderer_(renderer),
      square_(square_pixels),
      scaling_(scaling),
      text_indexes_(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight) {}

// SDL_DestroyRenderer frees the renderer's textures itself, so the painter has to go before its
// renderer. After Abandon the pointers are null and the texture list is empty, which skips those
// calls. surface_ is not freed because it belongs to the window.
WindowPainter::~WindowPainter() {
  for (SDL_Texture* t : overlay_textures_) SDL_DestroyTexture(t);
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (shadow_) SDL_FreeSurface(shadow_);
}

// Finds the target, its size and format, and where the picture goes, then compares them with the
// last call's to decide on a whole redraw. On false the saved values and full_ stay as they were,
// so a later call still sees the difference.
bool WindowPainter::Prepare(bool text, int& source_w, int& source_h) {
  int w = 0, h = 0;
  SDL_Surface* target = nullptr;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    format_ = SDL_PIXELFORMAT_ARGB8888;
  } else {
    // Fetched anew for each picture, because SDL invalidates the old surface when the window is
    // resized.
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) {
      // The complaint is made once; later failures only return false.
      if (!warned_) Complain(std::string("cannot draw into the window: ") + SDL_GetError());
      warned_ = true;
      return false;
    }
    w = surface_->w;
    h = surface_->h;
    target = surface_;
    if (!ByteChannels(surface_->format)) {
      // Drawn in 32 bits, then converted by a blit.
      if (!shadow_ || shadow_->w != w || shadow_->h != h) {
        if (shadow_) SDL_FreeSurface(shadow_);
        shadow_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
        if (!shadow_) return false;
      }
      target = shadow_;
    }
    format_ = target->format->format;
  }
  source_w = text ? kTextPixelWidth : kPictureWidth;
  source_h = text ? kTextPixelHeight : kPictureHeight;
  // The panel's strip is taken off the width before placing the picture. The floor of 1 keeps the
  // area from becoming zero or negative when the panel is as wide as the window.
  rect_ = PictureRect(ScreenArea(std::max(w - panel_w_, 1), h, square_), source_w, source_h,
                      square_, scaling_);
  // This must come before the saves below, or the comparison would see no change. It only sets
  // full_; Show clears it once the picture is drawn, so an earlier Invalidate is not lost.
  if (w != out_w_ || h != out_h_ || !(rect_ == last_rect_) || target != last_target_ ||
      format_ != last_format_)
    full_ = true;
  out_w_ = w;
  out_h_ = h;
  last_rect_ = rect_;
  last_target_ = target;
  last_format_ = format_;
  // The renderer path scales with textures and needs no taps.
  if (!renderer_) scaler_.Prepare(source_w, source_h, rect_, scaling_);
  return true;
}

// Compares the picture with the one on the screen, marks the changed tiles in damage_, and draws
// through one of the two paths. When it returns false early, the shown_ state is left alone and
// still describes the screen.
bool WindowPainter::Show(const Picture& picture, int64_t tick) {
  const bool cursor = CursorVisibleAt(tick), blink = BlinkVisibleAt(tick);
  int source_w = 0, source_h = 0;
  if (!Prepare(picture.text, source_w, source_h)) return false;
  // After a switch between text and graphics the two pictures share no pixels or tiles to compare,
  // so everything counts as changed.
  const bool full = full_ || !shown_valid_ || picture.text != shown_.text;
  // Asked only after Prepare, since the overlay is laid out against the new rect_.
  const bool overlay_due = OverlayDue();

  // The colours in the target's format.
  SDL_PixelFormat* format =
      renderer_ ? nullptr : (shadow_ && last_target_ == shadow_ ? shadow_ : surface_)->format;
  // Without a surface format the colour is packed as opaque ARGB: (255, 128, 0) becomes
  // 0xFFFF8000.
  auto map = [&](uint8_t r, uint8_t g, uint8_t b) {
    return format ? SDL_MapRGB(format, r, g, b)
                  : 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | uint32_t{b};
  };
  if (picture.text) {
    damage_.Reset(kTextPixelWidth, kTextPixelHeight, kCellWidth, kCellHeight);
    if (full)
      damage_.MarkAll();
    else
      DiffText(picture, cursor, blink, shown_, shown_cursor_, shown_blink_, damage_);
    if (!damage_.Any() && !overlay_due) return false;
    std::array<uint8_t, kTextRows> rows{};
    // Only rows with damage are passed as due. text_indexes_ therefore has to keep the other rows
    // from earlier calls; a full redraw marks every row and fills it afresh.
    for (int cy = 0; cy < kTextRows; ++cy) rows[static_cast<size_t>(cy)] = damage_.RowMarked(cy);
    RenderTextIndexed(picture, cursor, blink, kCellWidth, text_indexes_.data(), rows.data());
    for (int i = 0; i < 16; ++i) {
      uint8_t r, g, b;
      TextColourRgb(i, r, g, b);
      lut_[static_cast<size_t>(i)] = map(r, g, b);
    }
    source_ = text_indexes_.data();
  } else {
    damage_.Reset(kPictureWidth, kPictureHeight, 8, 8);
    // The table is built before the comparison because a palette change alone can alter the screen
    // while the indexes stay the same.
    for (size_t i = 0; i < 256; ++i) {
      const Rgb8 c = ToRgb8(picture.palette[i]);
      lut_[i] = map(c.r, c.g, c.b);
    }
    if (full)
      damage_.MarkAll();
    else
      DiffIndexed(picture.pixels.data(), lut_.data(), shown_.pixels.data(), shown_lut_.data(),
                  lut_ == shown_lut_, kPictureWidth, kPictureHeight, damage_, kWholeShare);
    if (!damage_.Any() && !overlay_due) return false;
    // Borrowed from the caller's picture and valid only during this call; each Show sets it again
    // before drawing.
    source_ = picture.pixels.data();
  }

  if (renderer_)
    DrawRenderer(source_w, source_h);
  else
    DrawFramebuffer(full);

  // Saved only after drawing, as the base for the next comparison and for Refresh and Redraw.
  shown_ = picture;
  shown_tick_ = tick;
  shown_cursor_ = cursor;
  shown_blink_ = blink;
  shown_lut_ = lut_;
  shown_valid_ = true;
  full_ = false;
  return true;
}

// Draws whole with bars, the whole picture, or just the changed rectangles, and collects in
// update_rects_ what has to reach the window.
void WindowPainter::DrawFramebuffer(bool full) {
  SDL_Surface* target = last_target_;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  auto* pixels = static_cast<uint32_t*>(target->pixels);
  // SDL gives the pitch in bytes; the pixel pointer steps in 32-bit units.
  const int pitch = target->pitch / 4;
  update_rects_.clear();
  if (full) {
    // The black bars round the picture, then the picture.
    const uint32_t black = SDL_MapRGB(target->format, 0, 0, 0);
    const Rect r = rect_;
    const int area_w = std::max(out_w_ - panel_w_, 0);
    // Top and bottom bars span the picture's area, side bars only the picture's height. In a
    // 1000x600 window without a panel, a picture at x 100 and 800 wide gets side bars at 0..99 and
    // 900..999, and the other two have no height and are skipped. The bars end at area_w, so they
    // leave the panel's strip alone.
    const SDL_Rect bars[4] = {{0, 0, area_w, r.y},
                              {0, r.y + r.h, area_w, out_h_ - r.y - r.h},
                              {0, r.y, r.x, r.h},
                              {r.x + r.w, r.y, area_w - r.x - r.w, r.h}};
    // The lock is released while SDL does the filling and taken again for the direct pixel writes.
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(target, &bar, black);
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    scaler_.Draw(source_, lut_.data(), pixels, pitch, rect_);
    update_rects_.push_back({0, 0, out_w_, out_h_});
  } else if (damage_.Share() > kWholeShare) {
    scaler_.Draw(source_, lut_.data(), pixels, pitch, rect_);
    update_rects_.push_back(ToSdl(rect_));
  } else {
    damage_.Rects(source_rects_, kMaxRects);
    for (const Rect& s : source_rects_) {
      // Sharp scaling blends neighbouring source pixels, so a change also alters window pixels
      // just outside its own block. Reach includes them; otherwise old colours would stay along
      // the seams. It can be empty when a shrunken picture skips those source pixels.
      const Rect out = scaler_.Reach(s);
      if (out.Empty()) continue;
      scaler_.Draw(source_, lut_.data(), pixels, pitch, out);
      update_rects_.push_back(ToSdl(out));
    }
  }
  // The boxes go on after the picture but before the blit and the update, so their rectangles are
  // sent along with it.
  if (overlay_) OverlayFramebuffer(target, full);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (target != surface_)
    for (SDL_Rect r : update_rects_) {
      // SDL_BlitSurface writes the clipped rectangle back into its destination argument, hence the
      // copy. The blit also converts to the window's format and needs the target unlocked.
      SDL_Rect d = r;
      SDL_BlitSurface(target, &r, surface_, &d);
    }
  if (update_rects_.empty()) return;
  if (full)
    SDL_UpdateWindowSurface(window_);
  else
    SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                 static_cast<int>(update_rects_.size()));
}

// Uploads only the damaged parts of the source, but composes the whole frame each time, since the
// back buffer's contents cannot be relied on after a present.
void WindowPainter::DrawRenderer(int source_w, int source_h) {
  if (!texture_ || texture_w_ != source_w || texture_h_ != source_h) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 source_w, source_h);
    texture_w_ = source_w;
    texture_h_ = source_h;
    if (!texture_) return;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    // A new texture has undefined contents, so a partial upload would leave garbage around the
    // changed tiles.
    damage_.MarkAll();
  }
  // The changed parts of the source, through the colours.
  damage_.Rects(source_rects_, kMaxRects);
  for (const Rect& s : source_rects_) {
    const SDL_Rect area = ToSdl(s);
    void* locked = nullptr;
    int pitch = 0;
    // The lock gives write-only memory for this area, and the loop fills each of its pixels. Rows
    // are stepped by SDL's pitch in bytes, which may be more than the area's width.
    if (SDL_LockTexture(texture_, &area, &locked, &pitch) != 0) return;
    for (int y = 0; y < s.h; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) +
                                              static_cast<ptrdiff_t>(y) * pitch);
      const uint8_t* in = source_ + static_cast<ptrdiff_t>(s.y + y) * source_w + s.x;
      for (int x = 0; x < s.w; ++x) out[x] = lut_[in[x]];
    }
    SDL_UnlockTexture(texture_);
  }
  // Sharp: the whole-factor enlargement with nearest neighbour in a
  // texture of its own, filtered linearly onto the picture's rectangle.
  const int kx = SharpFactor(source_w, rect_.w), ky = SharpFactor(source_h, rect_.h);
  // The extra pass is needed only between whole factors. A width of 320 shown at 800 has factor 3,
  // and 960 differs from 800, so it is filtered down; shown at 960 the factor fits and one
  // nearest-neighbour copy does.
  const bool sharp = scaling_ == Scaling::Sharp &&
                     (kx * source_w != rect_.w || ky * source_h != rect_.h) &&
                     SDL_RenderTargetSupported(renderer_);
  if (sharp && (!sharp_ || sharp_w_ != kx * source_w || sharp_h_ != ky * source_h)) {
    if (sharp_) SDL_DestroyTexture(sharp_);
    sharp_w_ = kx * source_w;
    sharp_h_ = ky * source_h;
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               sharp_w_, sharp_h_);
    // If creation failed, sharp_ is null: this frame copies the plain texture instead, and the
    // next one tries again.
    if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
  }
  const SDL_Rect dest = ToSdl(rect_);
  if (sharp && sharp_) {
    SDL_SetRenderTarget(renderer_, sharp_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    // Drawing must go back to the window here, or the clear and the copies below would land in the
    // texture.
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  // The clear makes the black bars. The colour is set each time because it is renderer state that
  // the panel's callback can change.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, sharp && sharp_ ? sharp_ : texture_, nullptr, &dest);
  if (panel_w_ > 0 && panel_draw_) panel_draw_(renderer_, {out_w_ - panel_w_, 0, panel_w_, out_h_});
  if (overlay_) OverlayRenderer();
  SDL_RenderPresent(renderer_);
}

// Layout comes first, so that the generation compared belongs to the boxes as placed for the
// current rect_.
bool WindowPainter::OverlayDue() {
  if (!overlay_) return false;
  overlay_->Layout(rect_);
  return overlay_->generation() != overlay_drawn_;
}

// The picture comes back where boxes were, and the boxes go over it.
// Nothing to do, at the cost of a test, while there are none.
void WindowPainter::OverlayFramebuffer(SDL_Surface* target, bool full) {
  const std::vector<OverlayBox>& boxes = overlay_->Layout(rect_);
  overlay_drawn_ = overlay_->generation();
  // No boxes now but some recorded means the old ones still have to be wiped off, so both lists
  // are tested.
  if (boxes.empty() && overlay_rects_.empty()) return;
  auto* pixels = static_cast<uint32_t*>(target->pixels);
  const int pitch = target->pitch / 4;
  // In a partial draw the old boxes are still in the target; blending over them would build up
  // their colours. The picture is drawn back there first, clipped to rect_, the only area the
  // scaler can restore. After a full draw it is already fresh.
  if (!full)
    for (const Rect& old : overlay_rects_) {
      const Rect r = Intersect(old, rect_);
      if (r.Empty()) continue;
      scaler_.Draw(source_, lut_.data(), pixels, pitch, r);
      update_rects_.push_back(ToSdl(r));
    }
  overlay_rects_.clear();
  std::array<uint32_t, kInkCount> inks{};
  for (size_t i = 0; i < inks.size(); ++i)
    inks[i] = SDL_MapRGB(target->format, static_cast<uint8_t>(kInkRgb[i] >> 16),
                         static_cast<uint8_t>(kInkRgb[i] >> 8), static_cast<uint8_t>(kInkRgb[i]));
  for (const OverlayBox& box : boxes) {
    if (box.rect.Empty()) continue;
    BlendBox(box, rect_, inks.data(), pixels, pitch);
    overlay_rects_.push_back(box.rect);
    if (!full) update_rects_.push_back(ToSdl(box.rect));
  }
}

// Keeps one texture for each box and rebuilds them only when the generation moves. The count is
// compared too, because Abandon empties the list without a new generation.
void WindowPainter::OverlayRenderer() {
  const std::vector<OverlayBox>& boxes = overlay_->Layout(rect_);
  if (overlay_->generation() != overlay_drawn_ || overlay_textures_.size() != boxes.size()) {
    for (SDL_Texture* t : overlay_textures_) SDL_DestroyTexture(t);
    overlay_textures_.clear();
    for (const OverlayBox& box : boxes) {
      // An empty box, or a failed creation, keeps a null entry so that index i still matches
      // boxes[i] in the loop below.
      SDL_Texture* t = box.rect.Empty()
                           ? nullptr
                           : SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STATIC, box.rect.w, box.rect.h);
      if (t) {
        BoxArgb(box, overlay_argb_);
        // Rows are packed without padding, so the pitch is the width times 4 bytes: 400 for a box
        // 100 wide.
        SDL_UpdateTexture(t, nullptr, overlay_argb_.data(), box.rect.w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      }
      overlay_textures_.push_back(t);
    }
    overlay_drawn_ = overlay_->generation();
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (!overlay_textures_[i]) continue;
    const SDL_Rect dest = ToSdl(boxes[i].rect);
    SDL_RenderCopy(renderer_, overlay_textures_[i], nullptr, &dest);
  }
}

}  // namespace demolib::detail
