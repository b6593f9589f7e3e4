// The window display (SDL2): the emulated screen in a desktop window, the
// host keyboard, and the end screen kept up after the program has ended.
//
// Two presentation paths. With a real GPU, an SDL renderer scales a
// streaming texture. Without one (a software GL such as llvmpipe, or no GL
// at all) a renderer costs more than a core at 70 Hz, so the picture is
// expanded by hand into the window's native framebuffer (an X shared-memory
// image), each source row expanded once and copied for its repeated lines.
#include <SDL.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/window/window_keys.h"
#include "hosts/window/window_lost.h"
#include "hosts/window/window_scale.h"
#include "run/clock.h"
#include "run/host.h"
#include "run/messages.h"
#include "run/text_render.h"

namespace demolib::host {
namespace {

using detail::Rect;

// Room left for the window manager's title bar when sizing the window.
constexpr int kDecorationAllowance = 48;

using detail::Expand6;
using detail::MonotonicNs;

// Whether the host has a GPU behind SDL's accelerated renderer. A software
// rasterizer reports itself in the GL renderer string.
bool ProbeGpuRenderer(std::string& description) {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
  if (!probe) return false;
  bool gpu = false;
  if (SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    description = info.name ? info.name : "?";
    if (description.rfind("opengl", 0) == 0) {
      using GetString = const unsigned char* (*)(unsigned);
      auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      const unsigned char* name = get_string ? get_string(0x1F01 /* GL_RENDERER */) : nullptr;
      const std::string gl = name ? reinterpret_cast<const char*>(name) : "";
      description += " (" + gl + ")";
      gpu = !gl.empty();
      for (const char* soft : {"llvmpipe", "softpipe", "Software", "swrast"})
        if (gl.find(soft) != std::string::npos) gpu = false;
    } else {
      gpu = description != "software";
    }
    SDL_DestroyRenderer(renderer);
  }
  SDL_DestroyWindow(probe);
  return gpu;
}

// The probe runs in a child process: loading a GL driver only to learn
// that it rasterizes in software would leave its libraries and threads in
// this one.
bool HasGpuRenderer(std::string& description) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    std::string text;
    bool gpu = false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) gpu = ProbeGpuRenderer(text);
    if (write(fds[1], text.data(), text.size()) < 0) gpu = false;
    _exit(gpu ? 0 : 1);
  }
  close(fds[1]);
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) description.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The screen as plain text for the terminal: code page 437 as UTF-8,
// trailing blanks and blank lines left out.
std::string TextScreenAsUtf8(const Picture& picture) {
  std::vector<std::string> lines;
  for (int y = 0; y < detail::kTextRows; ++y) {
    std::string line;
    size_t kept = 0;
    for (int x = 0; x < detail::kTextColumns; ++x) {
      const uint8_t code = static_cast<uint8_t>(picture.cells[y * detail::kTextColumns + x] & 0xFF);
      const char32_t cp = detail::ShownChar(code);
      detail::AppendUtf8(cp, line);
      if (cp != ' ') kept = line.size();
    }
    line.resize(kept);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

CaptureKey CaptureKeyOf(detail::KeyAction action) {
  switch (action) {
    case detail::KeyAction::Screenshot: return CaptureKey::Screenshot;
    case detail::KeyAction::RecordSound: return CaptureKey::Sound;
    case detail::KeyAction::RecordVideo: return CaptureKey::Video;
    default: return CaptureKey::NoCapture;
  }
}

class WindowDisplay final : public Display {
 public:
  WindowDisplay(const Options& options, SDL_Window* window, SDL_Renderer* renderer,
                std::string path)
      : square_(options.square_pixels),
        window_(window),
        renderer_(renderer),
        path_(std::move(path)),
        text_indexes_(static_cast<size_t>(detail::kTextPixelWidth) * detail::kTextPixelHeight) {
    if (const char* log = std::getenv("DEMOLIB_PRESENT_LOG")) log_path_ = log;
    SDL_ShowCursor((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) ? SDL_DISABLE
                                                                         : SDL_ENABLE);
  }

  ~WindowDisplay() override {
    WriteLog();
    // On a lost connection SDL's teardown would wait for the server for
    // ever; the process is ending, and what SDL holds goes with it.
    if (ConnectionGone()) return;
    ClosingConnection();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (shadow_) SDL_FreeSurface(shadow_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool RealTime() const override { return true; }

  void Show(const Picture& picture, int64_t tick) override {
    if (ConnectionGone()) return;
    const int64_t start = log_path_.empty() ? 0 : MonotonicNs();
    picture_ = picture;
    const bool cursor = detail::CursorVisibleAt(tick);
    const bool blink = detail::BlinkVisibleAt(tick);
    // Only what differs from the picture on the screen is drawn and sent.
    const bool full = dirty_ || !shown_valid_ || picture_.text != shown_.text;
    const bool drawn = full || ChangedRows(cursor, blink);
    if (drawn) {
      Draw(cursor, blink, full);
      shown_ = picture_;
      shown_cursor_ = cursor;
      shown_blink_ = blink;
      shown_valid_ = true;
      dirty_ = false;
    }
    if (!log_path_.empty()) log_.push_back({tick, start, MonotonicNs(), drawn});
  }

  void Pump(Input& input) override {
    if (ConnectionGone()) return;
    if (title_until_ns_ != 0 && MonotonicNs() > title_until_ns_) {
      SDL_SetWindowTitle(window_, title_.c_str());
      title_until_ns_ = 0;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          if (!ConnectionLost(window_)) input.Close();
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            input.Close();
          else
            dirty_ = true;  // exposed, resized, restored...: draw again
          break;
        case SDL_KEYDOWN: {
          last_scan_ = detail::PcScanCode(e.key.keysym.scancode);
          const detail::KeyResult key = detail::MapKeyDown(e.key.keysym);
          switch (key.action) {
            case detail::KeyAction::Key:
              input.Key(static_cast<uint8_t>(key.word & 0xFF), static_cast<uint8_t>(key.word >> 8));
              break;
            case detail::KeyAction::CtrlBreak: input.CtrlBreak(); break;
            case detail::KeyAction::Pause: input.Pause(); break;
            case detail::KeyAction::ToggleFullscreen:
              if (!e.key.repeat) ToggleFullscreen();
              break;
            case detail::KeyAction::Screenshot:
            case detail::KeyAction::RecordSound:
            case detail::KeyAction::RecordVideo:
              if (!e.key.repeat) input.Capture(CaptureKeyOf(key.action));
              break;
            case detail::KeyAction::None: break;
          }
          break;
        }
        case SDL_TEXTINPUT:
          if (!detail::TextInputAccepted(static_cast<uint16_t>(SDL_GetModState()))) break;
          for (uint8_t code : detail::Cp437FromUtf8(e.text.text)) input.Key(code, last_scan_);
          break;
        default: break;
      }
    }
  }

  // A capture's announcement stands in the title for a few seconds.
  void Announce(const std::string& line) override {
    SDL_SetWindowTitle(window_, (title_ + " - " + line).c_str());
    title_until_ns_ = MonotonicNs() + 4'000'000'000;
  }

  // A program that did not end on a key read leaves its last screen up, as
  // the monitor kept it: until a key (a new one) or the window closes.
  bool HoldsEndScreen() const override { return true; }

  // The cause stands in the title, where a desktop user sees it.
  void ShowError(const std::string& cause) override {
    const char* title = SDL_GetWindowTitle(window_);
    SDL_SetWindowTitle(window_, (std::string(title ? title : "") + ": " + cause).c_str());
  }

  void End(const Picture& last, int code) override {
    // The end screen stays in the terminal after the window has gone.
    if (last.text && isatty(STDOUT_FILENO) && (code == 0 || code == 255)) {
      const std::string text = TextScreenAsUtf8(last);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
  }

 private:
  struct LogEntry {
    int64_t tick, start_ns, end_ns;
    bool drawn;
  };

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    dirty_ = true;
  }

  // Marks the source rows (and in text mode the rows of cells) that differ
  // from the picture on the screen; false when none does.
  bool ChangedRows(bool cursor, bool blink) {
    rows_.fill(0);
    bool any = false;
    if (!picture_.text) {
      if (picture_.palette != shown_.palette) {
        rows_.fill(1);
        return true;
      }
      for (size_t y = 0; y < 200; ++y)
        if (std::memcmp(&picture_.pixels[y * 320], &shown_.pixels[y * 320], 320) != 0)
          rows_[y] = 1, any = true;
      return any;
    }
    cell_rows_.fill(0);
    constexpr size_t kColumns = detail::kTextColumns;
    for (size_t cy = 0; cy < detail::kTextRows; ++cy) {
      const uint16_t* now = &picture_.cells[cy * kColumns];
      const uint16_t* before = &shown_.cells[cy * kColumns];
      if (std::memcmp(now, before, kColumns * sizeof(uint16_t)) != 0) cell_rows_[cy] = 1;
      if (blink != shown_blink_)
        for (size_t cx = 0; cx < kColumns; ++cx)
          if ((now[cx] | before[cx]) & 0x8000) cell_rows_[cy] = 1;
    }
    if (cursor != shown_cursor_ || picture_.cursor_x != shown_.cursor_x ||
        picture_.cursor_y != shown_.cursor_y)
      for (int y : {picture_.cursor_y, shown_.cursor_y})
        if (y >= 0 && y < detail::kTextRows) cell_rows_[static_cast<size_t>(y)] = 1;
    for (size_t cy = 0; cy < detail::kTextRows; ++cy)
      if (cell_rows_[cy]) {
        std::memset(&rows_[cy * detail::kCellHeight], 1, detail::kCellHeight);
        any = true;
      }
    return any;
  }

  // Draws the picture (only the changed rows unless full) and shows it.
  void Draw(bool cursor, bool blink, bool full) {
    SDL_Surface* surface = nullptr;
    int out_w = 0, out_h = 0;
    if (renderer_) {
      SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    } else {
      surface = SDL_GetWindowSurface(window_);
      if (!surface) {
        if (!warned_)
          detail::Complain(std::string("cannot draw into the window: ") + SDL_GetError());
        warned_ = true;
        return;
      }
      out_w = surface->w;
      out_h = surface->h;
    }
    const Rect area = detail::ScreenArea(out_w, out_h, square_);

    // The source: indexes and their colours.
    const uint8_t* pixels = picture_.pixels.data();
    int w = 320, h = 200, colours = 256;
    uint8_t rgb[256][3];
    if (picture_.text) {
      const int cell = detail::TextCellWidth(area.w);
      if (cell != text_cell_) full = true;
      text_cell_ = cell;
      detail::RenderTextIndexed(picture_, cursor, blink, cell, text_indexes_.data(),
                                full ? nullptr : cell_rows_.data());
      pixels = text_indexes_.data();
      w = detail::kTextColumns * cell;
      h = detail::kTextPixelHeight;
      colours = 16;
      for (int i = 0; i < 16; ++i) detail::TextColourRgb(i, rgb[i][0], rgb[i][1], rgb[i][2]);
    } else {
      for (int i = 0; i < 256; ++i) {
        rgb[i][0] = Expand6(picture_.palette[i].r);
        rgb[i][1] = Expand6(picture_.palette[i].g);
        rgb[i][2] = Expand6(picture_.palette[i].b);
      }
    }
    const Rect rect = detail::PictureRect(area, w, h, square_);
    if (renderer_)
      DrawRenderer(pixels, w, h, rgb, colours, rect);
    else
      DrawFramebuffer(surface, pixels, w, h, rgb, colours, rect, full);
  }

  void DrawFramebuffer(SDL_Surface* surface, const uint8_t* pixels, int w, int h,
                       const uint8_t (&rgb)[256][3], int colours, const Rect& rect, bool full) {
    // Drawn in 32 bits; another window format gets a converting blit.
    SDL_Surface* target = surface;
    if (surface->format->BytesPerPixel != 4) {
      if (!shadow_ || shadow_->w != surface->w || shadow_->h != surface->h) {
        if (shadow_) SDL_FreeSurface(shadow_);
        shadow_ =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
        if (!shadow_) return;
      }
      target = shadow_;
      full = true;
    }
    uint32_t lut[256];
    for (int i = 0; i < colours; ++i)
      lut[i] = SDL_MapRGB(target->format, rgb[i][0], rgb[i][1], rgb[i][2]);
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    if (target != last_target_ || target->w != last_w_ || target->h != last_h_ ||
        !(rect == last_rect_)) {
      SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
      last_target_ = target;
      last_w_ = target->w;
      last_h_ = target->h;
      last_rect_ = rect;
      full = true;
    }
    expander_.Draw(pixels, w, h, lut, static_cast<uint32_t*>(target->pixels), target->pitch / 4,
                   rect, full ? nullptr : rows_.data());
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
    if (full) {
      SDL_UpdateWindowSurface(window_);
      return;
    }
    expander_.Bands(rows_.data(), bands_);
    update_rects_.clear();
    for (const Rect& b : bands_) update_rects_.push_back({b.x, b.y, b.w, b.h});
    if (!update_rects_.empty())
      SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                   static_cast<int>(update_rects_.size()));
  }

  void DrawRenderer(const uint8_t* pixels, int w, int h, const uint8_t (&rgb)[256][3], int colours,
                    const Rect& rect) {
    if (!texture_ || texture_w_ != w || texture_h_ != h) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      texture_w_ = w;
      texture_h_ = h;
      if (!texture_) return;
    }
    uint32_t lut[256];
    for (int i = 0; i < colours; ++i)
      lut[i] = 0xFF000000u | uint32_t{rgb[i][0]} << 16 | uint32_t{rgb[i][1]} << 8 | rgb[i][2];
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return;
    for (int y = 0; y < h; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) +
                                              static_cast<ptrdiff_t>(y) * pitch);
      const uint8_t* in = pixels + static_cast<ptrdiff_t>(y) * w;
      for (int x = 0; x < w; ++x) out[x] = lut[in[x]];
    }
    SDL_UnlockTexture(texture_);
    const SDL_Rect dest{rect.x, rect.y, rect.w, rect.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }

  // The presentation times, for the benchmark (DEMOLIB_PRESENT_LOG=file).
  void WriteLog() const {
    if (log_path_.empty()) return;
    std::ofstream out(log_path_);
    out << "# path " << path_ << "\n# tick start_ns end_ns drawn\n";
    for (const LogEntry& e : log_)
      out << e.tick << ' ' << e.start_ns << ' ' << e.end_ns << ' ' << (e.drawn ? 1 : 0) << '\n';
  }

  const bool square_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  int text_cell_ = 0;  // the cell width the text picture was drawn with
  std::string path_;
  SDL_Surface* shadow_ = nullptr;
  Picture picture_, shown_;
  bool shown_cursor_ = false, shown_blink_ = false, shown_valid_ = false;
  std::array<uint8_t, detail::kTextPixelHeight> rows_{};  // source rows to draw
  std::array<uint8_t, detail::kTextRows> cell_rows_{};
  std::vector<Rect> bands_;
  std::vector<SDL_Rect> update_rects_;
  bool dirty_ = true;
  bool warned_ = false;
  uint8_t last_scan_ = 0;
  std::vector<uint8_t> text_indexes_;
  detail::Expander expander_;
  SDL_Surface* last_target_ = nullptr;
  int last_w_ = 0, last_h_ = 0;
  Rect last_rect_;
  std::string log_path_;
  std::vector<LogEntry> log_;
  const std::string title_ = SDL_GetWindowTitle(window_);
  int64_t title_until_ns_ = 0;  // when an announcement leaves the title
};

}  // namespace

namespace {

std::string Where() {
  if (const char* display = std::getenv("DISPLAY")) return std::string(" on display ") + display;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY")) return std::string(" on ") + wayland;
  return "";
}

// SDL's video drivers that show nothing to anyone: a window there is no
// display, so the automatic choice looks further.
bool ShowsNothing(const char* driver) {
  if (!driver) return false;
  for (const char* name : {"dummy", "offscreen", "evdev"})
    if (SDL_strcasecmp(driver, name) == 0) return true;
  return false;
}

// Why the video subsystem did not start: for X11, the display it could not
// open, in the words of X's own tools.
std::string InitFailure() {
  const char* display = std::getenv("DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const bool x11 = !driver || SDL_strcasecmp(driver, "x11") == 0;
  if (display && x11 && !std::getenv("WAYLAND_DISPLAY"))
    return std::string("cannot open display ") + display;
  const std::string where = Where();
  return where.empty() ? std::string("no desktop to open a window on (DISPLAY is not set; ") +
                             SDL_GetError() + ")"
                       : "cannot open a window" + where + " (" + SDL_GetError() + ")";
}

void SetVideoHints() {
  // Only the desktop's own video drivers: SDL would otherwise fall back to
  // its invisible offscreen driver. SDL_VIDEODRIVER, when set, decides.
  if (!std::getenv("SDL_VIDEODRIVER")) {
    std::string drivers;
    if (std::getenv("DISPLAY")) drivers = "x11";
    if (std::getenv("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) drivers = "kmsdrm";  // a Linux console, when asked for a window
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // The run's own handlers turn SIGINT and SIGTERM into exit code 255.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // the retrace clock paces presentation
}

// The window at its size: --scale, else the largest that fits the desktop.
SDL_Window* OpenWindow(const Setup& setup) {
  const Options& options = setup.options;
  SDL_Rect usable{0, 0, 1280, 1024};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale =
      options.scale > 0
          ? options.scale
          : detail::DefaultScale(usable.w, usable.h - kDecorationAllowance, options.square_pixels);
  const int width = 320 * scale, height = (options.square_pixels ? 200 : 240) * scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  return SDL_CreateWindow(setup.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                          width, height, flags);
}

}  // namespace

std::unique_ptr<Display> MakeWindowDisplay(const Setup& setup, std::string& why) {
  if (setup.automatic && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("SDL_VIDEODRIVER")) {
    why = "no desktop to open a window on (DISPLAY is not set)";
    return nullptr;
  }
  const char* forced_driver = std::getenv("SDL_VIDEODRIVER");
  if (setup.automatic && ShowsNothing(forced_driver)) {
    why = std::string("no desktop to open a window on (SDL_VIDEODRIVER=") + forced_driver +
          " shows nothing)";
    return nullptr;
  }
  SetVideoHints();
  // DEMOLIB_PRESENT=framebuffer|renderer overrides the choice (to measure both).
  std::string path, gpu;
  const char* forced = std::getenv("DEMOLIB_PRESENT");
  if (forced && (std::strcmp(forced, "framebuffer") == 0 || std::strcmp(forced, "renderer") == 0))
    path = forced;
  else
    path = HasGpuRenderer(gpu) ? "renderer" : "framebuffer";

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = InitFailure();
    return nullptr;
  }
  if (setup.automatic && ShowsNothing(SDL_GetCurrentVideoDriver())) {
    why = std::string("no desktop to open a window on (SDL's ") + SDL_GetCurrentVideoDriver() +
          " video driver shows nothing)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_Window* window = OpenWindow(setup);
  if (!window) {
    why = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, 160, 120);
  WatchConnection(window);
  SDL_Renderer* renderer = nullptr;
  if (path == "renderer") {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer) {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(renderer, &info);
      path += std::string(" ") + (info.name ? info.name : "?");
    } else {
      path = "framebuffer";
    }
  }
  if (!gpu.empty()) path += " [probe: " + gpu + "]";
  SDL_ShowWindow(window);
  return std::make_unique<WindowDisplay>(setup.options, window, renderer, path);
}

}  // namespace demolib::host
