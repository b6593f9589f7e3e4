// SPDX-License-Identifier: MIT
#include "hosts/window/window_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "hardware/picture.h"

namespace demolib::detail {

// Works out where a picture lies in a window and enlarges indexed pixels into that rectangle.
// ScreenArea and PictureRect choose the rectangle, and AxisTaps gives, for each output column or
// row, the source pixel it shows and its blend with the next one. Scaler::Prepare turns the taps
// into runs and reverse ranges and must come before Reach and Draw. Reach maps a changed source
// rectangle to the output it affects; Draw expands rows through the colour table, blends
// neighbouring rows where a tap asks for it, and stores the lines.
Rect ScreenArea(int width, int height, bool square_pixels) {
  const int64_t aw = kPictureWidth, ah = square_pixels ? kPictureHeight : kPictureHeight43;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The full width is tried first, and the height decides when that comes out too tall. The 64-bit
  // products cannot overflow for int sizes.
  int64_t w = width, h = w * ah / aw;
  if (h > height) {
    h = height;
    w = h * aw / ah;
  }
  return {static_cast<int>((width - w) / 2), static_cast<int>((height - h) / 2),
          static_cast<int>(w), static_cast<int>(h)};
}

// Without square pixels the picture is stretched over the whole area; with them it keeps the
// source's own proportions and is centred. Integer scaling then shrinks the result to whole
// multiples.
Rect PictureRect(const Rect& area, int source_w, int source_h, bool square_pixels,
                 Scaling scaling) {
  if (source_w <= 0 || source_h <= 0) return area;
  Rect r = area;
  if (square_pixels) {
    int64_t w = area.w, h = w * source_h / source_w;
    if (h > area.h) {
      h = area.h;
      w = h * source_w / source_h;
    }
    r = {area.x + static_cast<int>((area.w - w) / 2), area.y + static_cast<int>((area.h - h) / 2),
         static_cast<int>(w), static_cast<int>(h)};
  }
  if (scaling == Scaling::Integer) {
    // Each axis is rounded down on its own, and one smaller than the source stays as it is, since
    // rounding would give 0. A 320x200 source in 1000x750 becomes 960x600, moved in by 20 and 75.
    const int w = r.w >= source_w ? r.w / source_w * source_w : r.w;
    const int h = r.h >= source_h ? r.h / source_h * source_h : r.h;
    r = {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
  }
  return r;
}

// The largest whole factor at which both directions fit, but at least 1 even when the space is
// smaller than the picture.
int DefaultScale(int width, int height, bool square_pixels) {
  const int ah = square_pixels ? kPictureHeight : kPictureHeight43;
  return std::max(1, std::min(width / kPictureWidth, height / ah));
}

// Rounds up, so the enlargement is at least as large as the span and is then shrunk: 320 onto 1000
// gives 4 (1280 pixels), 320 onto 960 gives exactly 3.
int SharpFactor(int source, int span) {
  if (source <= 0) return 1;
  return std::max(1, (span + source - 1) / source);
}

std::vector<Tap> AxisTaps(int source, int span, Scaling scaling) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(span, 0)));
  if (source <= 0 || span <= 0) return taps;
  const int64_t n = source, big_n = span;
  if (scaling == Scaling::Integer) {
    // The centre of each output pixel picks the source pixel. From 320 to 960, i = 2 gives 1600 /
    // 1920 = 0 and i = 3 gives 2240 / 1920 = 1.
    for (int64_t i = 0; i < big_n; ++i)
      taps[static_cast<size_t>(i)].source = static_cast<int>((2 * i + 1) * n / (2 * big_n));
    return taps;
  }
  // Output pixel i samples the enlargement (k * source pixels) at
  // u = (i + 1/2) * M / span - 1/2, between enlarged pixels floor(u) and
  // floor(u) + 1; M >= span, so u >= 0, and u <= M - 1.
  const int64_t k = SharpFactor(source, span), m = k * n;
  // Taking 2 pixels to 3 gives k = 2 and m = 4. Output 0 has numerator 1, so j = 0, and both
  // neighbours belong to source 0. Output 1 has numerator 9, so j = 1 with fraction 3 of 6, a
  // blend of sources 0 and 1 at weight 128. Output 2 lies wholly in source 1.
  for (int64_t i = 0; i < big_n; ++i) {
    const int64_t numerator = (2 * i + 1) * m - big_n;
    int64_t j = numerator / (2 * big_n);
    int64_t fraction = numerator % (2 * big_n);  // of 2 * span
    // The last enlarged pixel has no neighbour. Dropping the fraction keeps source + 1 inside the
    // source wherever a tap has a weight.
    if (j >= m - 1) j = m - 1, fraction = 0;
    Tap& tap = taps[static_cast<size_t>(i)];
    tap.source = static_cast<int>(j / k);
    const int64_t next = (j + 1) / k;
    // Two enlarged pixels of the same source pixel have one colour, so blending happens just at
    // the seams between source pixels.
    if (fraction == 0 || next == tap.source) continue;
    // Rounded to 256ths. A result of 256 would be the next pixel alone, so it becomes a plain tap
    // on that pixel.
    const int weight = static_cast<int>((fraction * 256 + big_n) / (2 * big_n));
    if (weight >= 256)
      tap.source = static_cast<int>(next);
    else
      tap.weight = weight;
  }
  return taps;
}

void Scaler::BuildAxis(Axis& axis, int source, int span) const {
  axis.taps = AxisTaps(source, span, scaling_);
  // These are the reverse of the taps: the first and last output pixel that use each source pixel.
  // The starting values form an empty range, which stays for source pixels no tap uses. For 2 to
  // 3, source 0 reaches outputs 0 to 1 and source 1 reaches 1 to 2.
  axis.first.assign(static_cast<size_t>(source), span);
  axis.last.assign(static_cast<size_t>(source), -1);
  for (int i = 0; i < span; ++i) {
    const Tap& t = axis.taps[static_cast<size_t>(i)];
    for (int s = t.source; s <= t.source + (t.weight ? 1 : 0); ++s) {
      axis.first[static_cast<size_t>(s)] = std::min(axis.first[static_cast<size_t>(s)], i);
      axis.last[static_cast<size_t>(s)] = std::max(axis.last[static_cast<size_t>(s)], i);
    }
  }
}

void Scaler::Prepare(int source_w, int source_h, const Rect& rect, Scaling scaling) {
  if (source_w == source_w_ && source_h == source_h_ && rect == rect_ && scaling == scaling_)
    return;
  source_w_ = source_w;
  source_h_ = source_h;
  rect_ = rect;
  scaling_ = scaling;
  for (Cached& c : cache_) c.row = -1;
  BuildAxis(columns_, source_w, std::max(rect.w, 0));
  BuildAxis(rows_, source_h, std::max(rect.h, 0));
  segments_.clear();
  // Neighbouring outputs that show one source pixel unblended join into a run, while a blended
  // output is a segment by itself. The 2 to 3 case gives three segments, the middle one blended.
  for (int i = 0; i < rect.w; ++i) {
    const Tap& t = columns_.taps[static_cast<size_t>(i)];
    if (t.weight == 0 && !segments_.empty() && segments_.back().weight == 0 &&
        segments_.back().source == t.source)
      ++segments_.back().count;
    else
      segments_.push_back({i, 1, t.source, t.weight});
  }
  // The common whole factors get loops of their own.
  uniform_run_ =
      static_cast<int>(segments_.size()) == source_w ? rect.w / std::max(source_w, 1) : 0;
  // What passes has one plain run for each source pixel, of equal length and in order, so output x
  // shows source x / uniform_run_. FillRuns depends on that. 320 onto 960 passes with 3.
  for (const Segment& s : segments_)
    if (s.weight != 0 || s.count != uniform_run_) uniform_run_ = 0;
}

Rect Scaler::Reach(const Rect& source_rect) const {
  const int x0 = std::max(source_rect.x, 0),
            x1 = std::min(source_rect.x + source_rect.w, source_w_);
  const int y0 = std::max(source_rect.y, 0),
            y1 = std::min(source_rect.y + source_rect.h, source_h_);
  auto span = [](const Axis& a, int from, int to, int& lo, int& hi) {
    // An empty range to start from. Source pixels that no output uses leave hi at -1, and the
    // result is then an empty rectangle.
    lo = INT32_MAX;
    hi = -1;
    for (int s = from; s < to; ++s) {
      lo = std::min(lo, a.first[static_cast<size_t>(s)]);
      hi = std::max(hi, a.last[static_cast<size_t>(s)]);
    }
  };
  int left, right, top, bottom;
  span(columns_, x0, x1, left, right);
  span(rows_, y0, y1, top, bottom);
  if (right < left || bottom < top) return {};
  // The ranges count from the picture's corner and include both ends, hence the offset and the +
  // 1.
  return {rect_.x + left, rect_.y + top, right - left + 1, bottom - top + 1};
}

namespace {

// Fills out with the pixels of a line whose source pixels all come out k
// wide (k > 0), for output pixels x0..x1; pixel(s) gives source pixel s.
template <class Pixel>
void FillRuns(Pixel pixel, int k, int x0, int x1, uint32_t* out) {
  // With k = 4, x0 = 2 and x1 = 11, source 0 fills outputs 2 and 3, source 1 fills 4 to 7 and
  // source 2 fills 8 to 10.
  int s = x0 / k, x = x0;
  // A first run cut by x0, whole runs, a last run cut by x1.
  for (int end = std::min((s + 1) * k, x1); x < end; ++x) *out++ = pixel(s);
  ++s;
  const int whole_end = x1 / k;
  switch (k) {
    case 4:
      for (; s < whole_end; ++s, out += 4) out[0] = out[1] = out[2] = out[3] = pixel(s);
      break;
    case 5:
      for (; s < whole_end; ++s, out += 5) out[0] = out[1] = out[2] = out[3] = out[4] = pixel(s);
      break;
    default:
      for (; s < whole_end; ++s)
        for (int i = 0; i < k; ++i) *out++ = pixel(s);
  }
  // The max matters when x0 and x1 fall in the same run: s * k is then past x1 and nothing more is
  // written. When x1 ends a run, pixel(s) is not read either.
  for (x = std::max(x, s * k); x < x1; ++x) *out++ = pixel(s);
}

}  // namespace

void Scaler::ExpandRow(const uint8_t* in, const uint32_t* lut, int x0, int x1,
                       uint32_t* out) const {
  if (uniform_run_ > 0) {
    FillRuns([&](int s) { return lut[in[s]]; }, uniform_run_, x0, x1, out);
    return;
  }
  // The segment holding x0, then on to x1.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), x0,
                             [](int x, const Segment& s) { return x < s.x; });
  // upper_bound finds the first segment that starts after x0, so the one before it holds x0. There
  // is always one, as the first segment starts at 0.
  --it;
  for (int x = x0; x < x1; ++it) {
    const Segment& s = *it;
    const int end = std::min(s.x + s.count, x1);
    if (s.weight == 0) {
      const uint32_t v = lut[in[s.source]];
      for (; x < end; ++x) *out++ = v;
    } else {
      *out++ = MixPixels(lut[in[s.source]], lut[in[s.source + 1]], s.weight);
      ++x;
    }
  }
}

const uint32_t* Scaler::Line(const uint8_t* source, const uint32_t* lut, int row, int x0, int x1) {
  for (int i = 0; i < 2; ++i) {
    const Cached& c = cache_[i];
    if (c.row == row && c.x0 == x0 && c.x1 == x1) {
      last_slot_ = i;
      return c.pixels.data();
    }
  }
  // The other slot than the line just used: a blended line needs both.
  last_slot_ ^= 1;
  Cached& c = cache_[last_slot_];
  // Output pixel x0 is stored at index 0, and the full width is room enough for a clipped range.
  c.pixels.resize(static_cast<size_t>(rect_.w));
  ExpandRow(source + static_cast<ptrdiff_t>(row) * source_w_, lut, x0, x1, c.pixels.data());
  c.row = row;
  c.x0 = x0;
  c.x1 = x1;
  return c.pixels.data();
}

namespace {

// The destination is usually memory another process reads (the X server's
// shared image) and larger than the caches: streaming stores skip reading
// each line in before overwriting it. 32-byte ones where the CPU has them
// move about a quarter more per second than 16-byte ones.
#if defined(__SSE2__)
__attribute__((target("avx2"))) void StoreLineAvx2(uint32_t* out, const uint32_t* line, int n) {
  int i = 0;
  // Streaming stores fault on an address that is not 32-byte aligned, so single pixels lead up to
  // the boundary: from an offset of 20, three of them. The source line may be aligned differently,
  // hence the unaligned loads.
  for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 31) != 0; ++i) out[i] = line[i];
  for (; i + 8 <= n; i += 8)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i)));
  for (; i < n; ++i) out[i] = line[i];
}

void StoreLineSse2(uint32_t* out, const uint32_t* line, int n) {
  int i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i) out[i] = line[i];
  for (; i + 4 <= n; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)));
  for (; i < n; ++i) out[i] = line[i];
}

// StoreLineAvx2 alone is compiled for AVX2, so it may be called just where the processor has it;
// otherwise its instructions would fault.
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

void StoreLine(uint32_t* out, const uint32_t* line, int n) {
#if defined(__SSE2__)
  if (kHaveAvx2)
    StoreLineAvx2(out, line, n);
  else
    StoreLineSse2(out, line, n);
#else
  std::memcpy(out, line, static_cast<size_t>(n) * sizeof(uint32_t));
#endif
}

// out = a * (256 - weight) + b * weight, >> 8, channel by channel.
void MixLines(const uint32_t* a, const uint32_t* b, int weight, uint32_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
  const __m128i iw = _mm_set1_epi16(static_cast<int16_t>(256 - weight));
  for (; i + 4 <= n; i += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Channels are widened to 16 bits. The two products add up to at most 255 * 256 = 65280, so
    // the sum does not wrap and the shift brings it back to a byte. At weight 128, 255 over 0
    // gives 32640 >> 8 = 127.
    const __m128i lo =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), iw),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), w)),
                       8);
    const __m128i hi =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), iw),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), w)),
                       8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) out[i] = MixPixels(a[i], b[i], weight);
}

}  // namespace

// The region is in window coordinates and is clipped to the picture, so the bars are not touched.
// dest is the window's first pixel, and dest_pitch counts pixels, not bytes.
void Scaler::Draw(const uint8_t* source, const uint32_t* lut, uint32_t* dest, int dest_pitch,
                  const Rect& region) {
  if (rect_.Empty() || source_w_ <= 0 || source_h_ <= 0) return;
  const int left = std::max(region.x, rect_.x),
            right = std::min(region.x + region.w, rect_.x + rect_.w);
  const int top = std::max(region.y, rect_.y),
            bottom = std::min(region.y + region.h, rect_.y + rect_.h);
  if (right <= left || bottom <= top) return;
  const int x0 = left - rect_.x, x1 = right - rect_.x, n = x1 - x0;
  blend_.resize(static_cast<size_t>(rect_.w));
  mixed_.resize(static_cast<size_t>(source_w_));
  for (int y = top - rect_.y; y < bottom - rect_.y; ++y) {
    const Tap& t = rows_.taps[static_cast<size_t>(y)];
    const uint32_t* line = Line(source, lut, t.source, x0, x1);
    const uint8_t* row = source + static_cast<ptrdiff_t>(t.source) * source_w_;
    // The weight is tested first because a plain tap may be on the last source row, where there is
    // no next row to compare. Blending two equal rows would give the same row again.
    if (t.weight == 0 || std::memcmp(row, row + source_w_, static_cast<size_t>(source_w_)) == 0) {
      // One row, or two alike (the block mode's rows come in fours).
    } else if (uniform_run_ > 0) {
      // No seams along the line: mixing the two rows' pixels before
      // enlarging them gives the same, at a fraction of the work.
      const int k = uniform_run_, first = x0 / k, last = (x1 - 1) / k;
      for (int sx = first; sx <= last; ++sx)
        mixed_[static_cast<size_t>(sx)] =
            MixPixels(lut[row[sx]], lut[row[sx + source_w_]], t.weight);
      FillRuns([&](int sx) { return mixed_[static_cast<size_t>(sx)]; }, k, x0, x1, blend_.data());
      line = blend_.data();
    } else {
      // This line goes to the other slot, so the first one is still intact for the blend.
      const uint32_t* next = Line(source, lut, t.source + 1, x0, x1);
      MixLines(line, next, t.weight, blend_.data(), n);
      line = blend_.data();
    }
    StoreLine(dest + static_cast<ptrdiff_t>(rect_.y + y) * dest_pitch + left, line, n);
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed lines are complete before anyone is told
#endif
}

}  // namespace demolib::detail
