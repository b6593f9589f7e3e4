// SPDX-License-Identifier: MIT
// The cost of one presented picture at a window size, by path: the
// expansion into the native framebuffer and its transfer, or a streaming
// texture through SDL's accelerated renderer. Needs a display (Xvfb).
//
//   window_present [WIDTH HEIGHT [FRAMES [sharp|integer]]]
//   window_present replay WIDTH HEIGHT sharp|integer [--overlay=empty|status] SHOT.png...
//
// --overlay: the window's overlay set as it always is, with nothing to show
// (empty) or with the paused status over every picture (status).
#include <SDL.h>
#include <png.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hardware/time.h"
#include "hosts/shared/host_status.h"
#include "hosts/window/window_overlay.h"
#include "hosts/window/window_paint.h"
#include "hosts/window/window_scale.h"

namespace {

// Milliseconds on the monotonic clock, which steps of the wall clock do not disturb. Only the
// difference of two calls has a meaning.
double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of the whole process, so work that SDL or the scaler might do on other threads counts
// too. The display server's own work is in another process and stays out.
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Takes its samples by value, so that sorting leaves the caller's vector in frame order. The index
// is q times the count, rounded down: of 300 samples q 0.5 picks index 150. Up to 100 samples q
// 0.99 lands on the last index, so p99 is then the slowest sample. The clamp keeps q = 1 inside
// the vector, and no samples give 0.
double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

// a holds the draw times and b the present times, in milliseconds a frame. cpu is the total for
// the loop and is divided here, so it also holds what the loop does outside the timed spans:
// making the test picture and pumping events.
void Report(const char* what, const std::vector<double>& a, const std::vector<double>& b,
            double cpu, int frames) {
  std::printf(
      "%-34s draw p50 %.3f p99 %.3f ms   present p50 %.3f p99 %.3f ms   cpu %.3f ms/frame\n", what,
      Percentile(a, 0.5), Percentile(a, 0.99), Percentile(b, 0.5), Percentile(b, 0.99),
      cpu / frames);
}

// A changing test picture and a grey ramp for its colours.
struct Source {
  std::vector<uint8_t> picture = std::vector<uint8_t>(320 * 200);
  uint32_t lut[256];
  Source() {
    // The multiplication copies i into red, green and blue under an opaque alpha: 0x80 becomes
    // 0xFF808080.
    for (int i = 0; i < 256; ++i) lut[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
  }
  // Each pixel goes up by one from frame to frame, wrapping from 255 to 0, so no part of the
  // picture stays the same between two frames.
  void Frame(int f) {
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i + f);
  }
};

// The expansion into the window's framebuffer and its transfer.
bool BenchFramebuffer(int width, int height, int frames, demolib::detail::Scaling scaling,
                      Source& source) {
  std::vector<uint8_t>& picture = source.picture;
  const uint32_t* lut = source.lut;
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  // The surface belongs to the window and goes with it, so it is not freed here. Main turns false
  // into exit code 1.
  if (!surface) return false;
  demolib::detail::Scaler scaler;
  const auto rect = demolib::detail::PictureRect(demolib::detail::ScreenArea(width, height, false),
                                                 320, 200, false, scaling);
  // Prepared once, before the clocks start, for the same rectangle that Draw gets below.
  scaler.Prepare(320, 200, rect, scaling);
  std::vector<double> draw, present;
  const double cpu0 = CpuMs();
  for (int f = 0; f < frames; ++f) {
    source.Frame(f);
    SDL_PumpEvents();
    const double t0 = NowMs();
    // SDL gives the pitch in bytes and the scaler is passed it in 32-bit pixels: 5120 bytes are
    // 1280 pixels.
    scaler.Draw(picture.data(), lut, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4,
                rect);
    const double t1 = NowMs();
    SDL_UpdateWindowSurface(window);
    const double t2 = NowMs();
    draw.push_back(t1 - t0);
    present.push_back(t2 - t1);
  }
  Report(scaling == demolib::detail::Scaling::Sharp ? "framebuffer, sharp" : "framebuffer, integer",
         draw, present, CpuMs() - cpu0, frames);
  SDL_DestroyWindow(window);
  return true;
}

// A streaming texture through SDL's accelerated renderer.
void BenchRenderer(int width, int height, int frames, Source& source) {
  std::vector<uint8_t>& picture = source.picture;
  const uint32_t* lut = source.lut;
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_SHOWN);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  // Without an accelerated renderer this path is reported as absent, and the program still ends
  // with 0.
  if (!renderer) {
    std::printf("renderer: none (%s)\n", SDL_GetError());
    return;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  // The texture keeps the picture's own size, so the enlargement is left to the renderer.
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  std::vector<double> draw, present;
  const double cpu0 = CpuMs();
  for (int f = 0; f < frames; ++f) {
    source.Frame(f);
    SDL_PumpEvents();
    const double t0 = NowMs();
    void* pixels = nullptr;
    int pitch = 0;
    // Locked memory is for writing only and need not hold the last frame, so the loop fills every
    // pixel. It steps by the returned pitch, as rows may be longer than 320 pixels.
    SDL_LockTexture(texture, nullptr, &pixels, &pitch);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        static_cast<uint32_t*>(pixels)[y * pitch / 4 + x] =
            lut[picture[static_cast<size_t>(y * 320 + x)]];
    SDL_UnlockTexture(texture);
    SDL_RenderClear(renderer);
    // With no rectangles the whole texture is stretched over the whole window: at 1280x960 by 4
    // across and 4.8 down.
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    const double t1 = NowMs();
    // SDL may queue the clear and the copy and run them only here, so this path's split between
    // draw and present can differ from the framebuffer's.
    SDL_RenderPresent(renderer);
    const double t2 = NowMs();
    draw.push_back(t1 - t0);
    present.push_back(t2 - t1);
  }
  char name[64];
  std::snprintf(name, sizeof name, "renderer (%s)", info.name);
  Report(name, draw, present, CpuMs() - cpu0, frames);
  // This frees the texture as well.
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
}

// A program's own pictures (headless --shot PNGs of successive ticks)
// shown through the window's painter as the window shows them: what is
// drawn and sent for each, the damage tracking included.
bool LoadShot(const char* path, demolib::detail::Picture& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_RGB_COLORMAP;
  // Must come before the pixels are read, since libpng writes as many as the header announces.
  // Leaving between the two read calls needs the explicit free; the finishing call cleans up by
  // itself.
  if (png.width != 320 || png.height != 200) {
    png_image_free(&png);
    return false;
  }
  // Zeroed, so that entries the file does not define come out black.
  uint8_t colormap[256 * 3] = {};
  if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, colormap)) return false;
  out.text = false;
  for (size_t i = 0; i < 256; ++i)  // the shots' 8-bit colours back to the DAC's 6 bits
    out.palette[i] = {static_cast<uint8_t>(colormap[3 * i] >> 2),
                      static_cast<uint8_t>(colormap[3 * i + 1] >> 2),
                      static_cast<uint8_t>(colormap[3 * i + 2] >> 2)};
  return true;
}

int Replay(int width, int height, demolib::detail::Scaling scaling, int argc, char** argv) {
  std::string overlay_mode;
  if (argc > 0 && std::string(argv[0]).rfind("--overlay=", 0) == 0) {
    // Skips the 10 characters of "--overlay=". What remains of argv is the shots.
    overlay_mode = argv[0] + 10;
    ++argv;
    --argc;
  }
  std::vector<demolib::detail::Picture> pictures;
  // All shots are decoded before the clocks start, which keeps PNG reading out of the figures.
  for (int i = 0; i < argc; ++i) {
    pictures.emplace_back();
    if (!LoadShot(argv[i], pictures.back())) {
      std::fprintf(stderr, "window_present: %s: not a 320x200 palette shot\n", argv[i]);
      return 2;
    }
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_SHOWN);
  if (!window) return 1;
  demolib::detail::WindowPainter painter(window, nullptr, false, scaling);
  demolib::detail::WindowOverlay overlay;
  if (!overlay_mode.empty()) painter.SetOverlay(&overlay);
  demolib::host::TimelineStatus status;
  status.state = demolib::host::TimelineStatus::State::Paused;
  // One untimed show first, so that the painter's first picture is not in the figures. The loop
  // then starts with this same picture again.
  painter.Show(pictures.front(), 0);
  int drawn = 0;
  std::vector<double> show;
  const double cpu0 = CpuMs();
  for (size_t f = 0; f < pictures.size(); ++f) {
    SDL_PumpEvents();
    const double t0 = NowMs();
    if (overlay_mode == "status") {  // as the window sets it before each picture
      status.tick = static_cast<int64_t>(f);
      // Inside the timed span, so the cost of building the status is part of the show time.
      overlay.Set(demolib::host::StatusSpans(status, status.tick), false);
    } else if (overlay_mode == "empty") {
      overlay.Set({}, false);
    }
    // A picture that Show reports as not drawn still adds its time to the percentiles.
    drawn += painter.Show(pictures[f], static_cast<int64_t>(f)) ? 1 : 0;
    show.push_back(NowMs() - t0);
  }
  const double cpu = CpuMs() - cpu0;
  // The share of a core is the CPU time a picture times the pictures a second: 1 ms at 70 Hz would
  // be 7 %.
  std::printf(
      "replay %dx%d %s%s%s: %zu pictures, %d drawn; show p50 %.3f p99 %.3f ms; cpu %.3f ms a "
      "picture, %.2f %% of a core at %.3f Hz\n",
      width, height, scaling == demolib::detail::Scaling::Sharp ? "sharp" : "integer",
      overlay_mode.empty() ? "" : ", overlay ", overlay_mode.c_str(), pictures.size(), drawn,
      Percentile(show, 0.5), Percentile(show, 0.99), cpu / static_cast<double>(pictures.size()),
      100 * cpu / static_cast<double>(pictures.size()) * demolib::detail::kTicksPerKilosecond / 1e6,
      demolib::detail::kTicksPerKilosecond / 1000.0);
  SDL_DestroyWindow(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 5 && std::string(argv[1]) == "replay") {
    // window_present replay WIDTH HEIGHT sharp|integer SHOT.png...
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "window_present: %s\n", SDL_GetError());
      return 77;
    }
    const int rc = Replay(std::atoi(argv[2]), std::atoi(argv[3]),
                          std::string(argv[4]) == "integer" ? demolib::detail::Scaling::Integer
                                                            : demolib::detail::Scaling::Sharp,
                          argc - 5, argv + 5);
    SDL_Quit();
    return rc;
  }
  // The size counts only as a pair; a width alone leaves 1280x960.
  const int width = argc > 2 ? std::atoi(argv[1]) : 1280;
  const int height = argc > 2 ? std::atoi(argv[2]) : 960;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 300;
  const auto scaling = argc > 4 && std::string(argv[4]) == "integer"
                           ? demolib::detail::Scaling::Integer
                           : demolib::detail::Scaling::Sharp;
  // The hints go in before any window or renderer exists, as SDL reads them on creation. This one
  // keeps the window surface from being presented through a renderer, which would blur the two
  // paths together.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Without this a present could wait for the retrace, and the figure would show the display's
  // rate.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "window_present: %s\n", SDL_GetError());
    return 77;
  }
  Source source;
  if (!BenchFramebuffer(width, height, frames, scaling, source)) return 1;
  // Starts again from frame 0 of the same source, so both paths show the same pictures.
  BenchRenderer(width, height, frames, source);
  SDL_Quit();
  return 0;
}
