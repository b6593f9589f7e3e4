// SPDX-License-Identifier: MIT
#include "hosts/window/window_overlay.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "hosts/window/window_scale.h"
#include "picture/text_render.h"

namespace demolib::detail {

// Lays status spans and the help list out as boxes holding one ink index per window pixel, then
// turns those inks into colours over the picture. Set records what to show and Layout rebuilds the
// boxes only when that or the picture's rect has changed, so Set comes first. BlendBox paints a
// finished box straight into window pixels, while BoxArgb makes a texture's pixels from it. Both
// Set and Layout can advance the generation, so it describes the current boxes only when read
// after Layout. The colour table is indexed by OverlayInk and has to keep that enum's order.
const std::array<uint32_t, kInkCount> kInkRgb = {
    0x000000,  // clear
    0x000000,  // shade
    0xD8D8D8,  // plain
    0xFFD75F,  // state
    0xFF5050,  // recording
    0x7FDFFF,  // note
    0xFFFFFF,  // key
    0x686868,  // edge
};

namespace {

constexpr uint8_t kBullet = 0x07;  // code page 437's small disc

using Line = std::vector<std::pair<uint8_t, uint8_t>>;  // code, ink

uint8_t InkOf(host::StatusTone tone) {
  switch (tone) {
    case host::StatusTone::State: return kInkState;
    case host::StatusTone::Recording: return kInkRecording;
    case host::StatusTone::Note: return kInkNote;
    case host::StatusTone::Plain: break;
  }
  return kInkPlain;
}

void Append(Line& line, const std::string& text, uint8_t ink) {
  // One cell per byte, taken as a glyph code; the cast keeps codes above 127 from turning negative
  // where char is signed.
  for (const char c : text) line.emplace_back(static_cast<uint8_t>(c), ink);
}

Line StatusCells(const std::vector<host::StatusSpan>& spans) {
  Line line;
  for (const host::StatusSpan& span : spans) {
    if (!line.empty()) Append(line, "  ", kInkPlain);
    if (span.tone == host::StatusTone::Recording) line.emplace_back(kBullet, kInkRecording);
    Append(line, span.text, InkOf(span.tone));
  }
  return line;
}

// A box of lines with its top left corner at (x, y), the text pad pixels
// in from its edges, clipped to clip.
OverlayBox MakeBox(const std::vector<Line>& lines, int k, int pad_x, int pad_y, int x, int y,
                   const Rect& clip) {
  size_t columns = 0;
  for (const Line& line : lines) columns = std::max(columns, line.size());
  // The unclipped size: ten characters at k = 2 with pads 6 and 2 give 10 * 8 * 2 + 12 = 172 by 16
  // * 2 + 4 = 36 pixels.
  const Rect whole{x, y, static_cast<int>(columns) * kGlyphWidth * k + 2 * pad_x,
                   static_cast<int>(lines.size()) * kGlyphHeight * k + 2 * pad_y};
  OverlayBox box;
  box.rect = Intersect(whole, clip);
  if (box.rect.Empty()) return box;
  box.inks.assign(static_cast<size_t>(box.rect.w) * static_cast<size_t>(box.rect.h), kInkShade);
  // Takes window coordinates and drops what falls outside the clipped rect. The loops below run
  // over the unclipped box and rely on this check to stay inside inks.
  auto put = [&](int wx, int wy, uint8_t ink) {
    const int bx = wx - box.rect.x, by = wy - box.rect.y;
    if (bx < 0 || by < 0 || bx >= box.rect.w || by >= box.rect.h) return;
    box.inks[static_cast<size_t>(by) * static_cast<size_t>(box.rect.w) + static_cast<size_t>(bx)] =
        ink;
  };
  // A thin edge, and corners cut by a step, so that the box does not look
  // like a hole.
  for (int i = 0; i < k; ++i) {
    for (int bx = whole.x; bx < whole.x + whole.w; ++bx) {
      put(bx, whole.y + i, kInkEdge);
      put(bx, whole.y + whole.h - 1 - i, kInkEdge);
    }
    for (int by = whole.y; by < whole.y + whole.h; ++by) {
      put(whole.x + i, by, kInkEdge);
      put(whole.x + whole.w - 1 - i, by, kInkEdge);
    }
  }
  // Has to follow the edge loops, as it clears the k by k squares they have just drawn at the
  // corners.
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      put(whole.x + i, whole.y + j, kInkClear);
      put(whole.x + whole.w - 1 - i, whole.y + j, kInkClear);
      put(whole.x + i, whole.y + whole.h - 1 - j, kInkClear);
      put(whole.x + whole.w - 1 - i, whole.y + whole.h - 1 - j, kInkClear);
    }
  for (size_t row = 0; row < lines.size(); ++row) {
    const int top = y + pad_y + static_cast<int>(row) * kGlyphHeight * k;
    if (top >= box.rect.y + box.rect.h) break;
    for (size_t col = 0; col < lines[row].size(); ++col) {
      const auto [code, ink] = lines[row][col];
      const int left = x + pad_x + static_cast<int>(col) * kGlyphWidth * k;
      // Each dot becomes a k by k block. The ink is copied by name because a C++17 lambda cannot
      // capture a structured binding directly.
      ForEachGlyphDot(code, [&, ink = ink](int gx, int gy) {
        for (int sy = 0; sy < k; ++sy)
          for (int sx = 0; sx < k; ++sx) put(left + gx * k + sx, top + gy * k + sy, ink);
      });
    }
  }
  return box;
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that merely touch count as not overlapping.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

int OverlayScale(const Rect& picture) {
  // The tighter side decides: 1920x1080 gives min(3, 2) = 2. A picture below 640x400 divides to 0
  // and is raised to 1.
  return std::clamp(std::min(picture.w / 640, picture.h / 400), 1, 4);
}

void WindowOverlay::Set(const std::vector<host::StatusSpan>& status, bool help) {
  // Unchanged content keeps the boxes and the generation, so repeated calls cost no new layout.
  if (status == status_ && help == help_) return;
  status_ = status;
  help_ = help;
  laid_ = false;
  ++generation_;
}

const std::vector<OverlayBox>& WindowOverlay::Layout(const Rect& picture) {
  if (laid_ && picture == laid_for_) return boxes_;
  // After a Set laid_ is false and the change is already counted, so only a moved or resized
  // picture counts here.
  if (laid_) ++generation_;  // the same boxes, elsewhere
  laid_ = true;
  laid_for_ = picture;
  boxes_.clear();
  if (Empty()) return boxes_;
  const int k = OverlayScale(picture);
  const int margin = 4 * k;
  if (!help_) {
    // The status line in the picture's top left corner.
    boxes_.push_back(MakeBox({StatusCells(status_)}, k, 3 * k, k, picture.x + margin,
                             picture.y + margin, picture));
    return boxes_;
  }
  // The help in the middle, the status line (or its title) heading it.
  std::vector<Line> lines;
  if (status_.empty()) {
    lines.emplace_back();
    Append(lines.back(), host::kHelpTitle, kInkState);
  } else {
    lines.push_back(StatusCells(status_));
  }
  const auto entries = host::HelpEntries(host::HelpHost::Window);
  size_t key_width = 0;
  for (const host::HelpEntry& e : entries)
    key_width = std::max(key_width, std::string(e.keys).size());
  for (const host::HelpEntry& e : entries) {
    Line line;
    std::string keys = e.keys;
    // Pads every key text to the longest plus two blanks, so that the actions line up in one
    // column.
    keys.resize(key_width + 2, ' ');
    Append(line, keys, kInkKey);
    Append(line, e.action, kInkPlain);
    lines.push_back(std::move(line));
  }
  size_t columns = 0;
  for (const Line& line : lines) columns = std::max(columns, line.size());
  const int pad = 4 * k;
  // The same sum as in MakeBox; the two must agree or the box sits off centre.
  const int w = static_cast<int>(columns) * kGlyphWidth * k + 2 * pad;
  const int h = static_cast<int>(lines.size()) * kGlyphHeight * k + 2 * pad;
  // Help larger than the picture starts at its top left corner and loses its right and bottom
  // parts to the clip.
  const int x = picture.x + std::max(0, (picture.w - w) / 2);
  const int y = picture.y + std::max(0, (picture.h - h) / 2);
  boxes_.push_back(MakeBox(lines, k, pad, pad, x, y, picture));
  return boxes_;
}

void BlendBox(const OverlayBox& box, const Rect& clip, const uint32_t* ink_pixels, uint32_t* dest,
              int dest_pitch) {
  // Keeps the reads inside inks; clip itself must lie within dest.
  const Rect r = Intersect(box.rect, clip);
  for (int y = r.y; y < r.y + r.h; ++y) {
    uint32_t* out = dest + static_cast<ptrdiff_t>(y) * dest_pitch;
    const uint8_t* in = box.inks.data() + static_cast<size_t>(y - box.rect.y) * box.rect.w;
    for (int x = r.x; x < r.x + r.w; ++x) {
      const uint8_t ink = in[x - box.rect.x];
      // Darkens what is already there, so blending twice without redrawing the picture darkens it
      // twice.
      if (ink == kInkShade)
        out[x] = MixPixels(0, out[x], kShadeKeep);
      else if (ink != kInkClear)
        out[x] = ink_pixels[ink];
    }
  }
}

void BoxArgb(const OverlayBox& box, std::vector<uint32_t>& out) {
  out.resize(box.inks.size());
  // Black with alpha 256 - 72 - 1 = 183, which leaves 72/255 of the picture, close to BlendBox's
  // 72/256.
  const uint32_t shade = static_cast<uint32_t>(256 - kShadeKeep - 1) << 24;
  for (size_t i = 0; i < box.inks.size(); ++i) {
    const uint8_t ink = box.inks[i];
    out[i] = ink == kInkClear ? 0 : ink == kInkShade ? shade : 0xFF000000u | kInkRgb[ink];
  }
}

}  // namespace demolib::detail
