#include "hosts/window/window_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace demolib::detail {

Rect ScreenArea(int width, int height, bool square_pixels) {
  const int64_t aw = 320, ah = square_pixels ? 200 : 240;
  width = std::max(width, 0);
  height = std::max(height, 0);
  int64_t w = width, h = w * ah / aw;
  if (h > height) {
    h = height;
    w = h * aw / ah;
  }
  if (w >= aw) {
    w = w / aw * aw;
    h = w / aw * ah;
  }
  return {static_cast<int>((width - w) / 2), static_cast<int>((height - h) / 2),
          static_cast<int>(w), static_cast<int>(h)};
}

Rect PictureRect(const Rect& area, int source_w, int source_h, bool square_pixels) {
  if (!square_pixels || source_w <= 0 || source_h <= 0) return area;
  int64_t w = area.w, h = w * source_h / source_w;
  if (h > area.h) {
    h = area.h;
    w = h * source_w / source_h;
  }
  return {area.x + static_cast<int>((area.w - w) / 2), area.y + static_cast<int>((area.h - h) / 2),
          static_cast<int>(w), static_cast<int>(h)};
}

int TextCellWidth(int area_width) { return area_width >= 720 ? 9 : 8; }

int DefaultScale(int width, int height, bool square_pixels) {
  const int ah = square_pixels ? 200 : 240;
  return std::max(1, std::min(width / 320, height / ah));
}

void Expander::Prepare(int source_w, int source_h, const Rect& rect) {
  if (source_w == source_w_ && source_h == source_h_ && rect == rect_) return;
  source_w_ = source_w;
  source_h_ = source_h;
  rect_ = rect;
  // Along a line the mapping is monotonic: each source pixel covers a run
  // of destination pixels (possibly none when shrinking).
  runs_.assign(static_cast<size_t>(source_w), 0);
  for (int i = 0; i < rect.w; ++i) ++runs_[static_cast<size_t>(SourceIndex(i, rect.w, source_w))];
  ys_.resize(static_cast<size_t>(std::max(rect.h, 0)));
  for (int i = 0; i < rect.h; ++i) ys_[static_cast<size_t>(i)] = SourceIndex(i, rect.h, source_h);
  uniform_run_ = runs_.empty() ? 0 : runs_[0];
  for (int run : runs_)
    if (run != uniform_run_) uniform_run_ = 0;
}

void Expander::ExpandRow(const uint8_t* in, const uint32_t* lut, uint32_t* out) const {
  const int n = source_w_;
  switch (uniform_run_) {
    case 1:
      for (int x = 0; x < n; ++x) out[x] = lut[in[x]];
      return;
    case 2:
      for (int x = 0; x < n; ++x, out += 2) out[0] = out[1] = lut[in[x]];
      return;
    case 3:
      for (int x = 0; x < n; ++x, out += 3) out[0] = out[1] = out[2] = lut[in[x]];
      return;
    case 4:
      for (int x = 0; x < n; ++x, out += 4) out[0] = out[1] = out[2] = out[3] = lut[in[x]];
      return;
    default:
      for (int x = 0; x < n; ++x) {
        const uint32_t v = lut[in[x]];
        for (int k = runs_[static_cast<size_t>(x)]; k > 0; --k) *out++ = v;
      }
  }
}

namespace {

// Copies a finished line into the destination. The destination is usually
// memory another process reads (the X server's shared image) and is far
// larger than the caches: streaming stores skip reading each line in
// before overwriting it.
void StoreLine(uint32_t* out, const uint32_t* line, int n) {
#if defined(__SSE2__)
  int i = 0;
  while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0) {
    out[i] = line[i];
    ++i;
  }
  for (; i + 4 <= n; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)));
  for (; i < n; ++i) out[i] = line[i];
#else
  std::memcpy(out, line, static_cast<size_t>(n) * sizeof(uint32_t));
#endif
}

}  // namespace

void Expander::Draw(const uint8_t* source, int source_w, int source_h, const uint32_t* lut,
                    uint32_t* dest, int dest_pitch, const Rect& rect, const uint8_t* rows) {
  if (rect.w <= 0 || rect.h <= 0 || source_w <= 0 || source_h <= 0) return;
  Prepare(source_w, source_h, rect);
  line_.resize(static_cast<size_t>(rect.w));
  int expanded = -1;
  for (int y = 0; y < rect.h; ++y) {
    const int sy = ys_[static_cast<size_t>(y)];
    if (rows && !rows[sy]) continue;
    if (sy != expanded) {
      ExpandRow(source + static_cast<ptrdiff_t>(sy) * source_w, lut, line_.data());
      expanded = sy;
    }
    StoreLine(dest + static_cast<ptrdiff_t>(rect.y + y) * dest_pitch + rect.x, line_.data(),
              rect.w);
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed lines are complete before anyone is told
#endif
}

void Expander::Bands(const uint8_t* rows, std::vector<Rect>& out) const {
  out.clear();
  for (int y = 0; y < rect_.h; ++y) {
    if (!rows[ys_[static_cast<size_t>(y)]]) continue;
    if (!out.empty() && out.back().y + out.back().h == rect_.y + y)
      ++out.back().h;
    else
      out.push_back({rect_.x, rect_.y + y, rect_.w, 1});
  }
}

}  // namespace demolib::detail
