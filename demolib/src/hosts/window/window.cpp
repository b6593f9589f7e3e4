// SPDX-License-Identifier: MIT
// The window display (SDL2): the emulated screen in a desktop window, the
// host keyboard, and the end screen kept up after the program has ended.
//
// Two presentation paths. With a real GPU, an SDL renderer scales a
// streaming texture. Without one (a software GL such as llvmpipe, or no GL
// at all) a renderer costs more than a core at 70 Hz, so the picture is
// expanded by hand into the window's native framebuffer (an X shared-memory
// image), each source row expanded once and copied for its repeated lines.
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "demolib/exit_codes.h"
#include "hardware/keys.h"
#include "hosts/shared/host_status.h"
#include "hosts/window/window_driver.h"
#include "hosts/window/window_icon.h"
#include "hosts/window/window_keys.h"
#include "hosts/window/window_lost.h"
#include "hosts/window/window_overlay.h"
#include "hosts/window/window_paint.h"
#include "hosts/window/window_scale.h"
#include "hosts/window/window_study.h"
#include "picture/text_render.h"
#include "run/clock.h"
#include "run/host.h"
#include "run/messages.h"

namespace demolib::host {
namespace {

// Room left for the window manager's title bar when sizing the window.
constexpr int kDecorationAllowance = 48;

using detail::MonotonicNs;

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
      : window_(window),
        renderer_(renderer),
        path_(std::move(path)),
        painter_(std::make_unique<detail::WindowPainter>(
            window, renderer, options.square_pixels,
            options.integer_scaling ? detail::Scaling::Integer : detail::Scaling::Sharp)) {
    if (const char* log = std::getenv("DEMOLIB_PRESENT_LOG")) log_path_ = log;
    painter_->SetOverlay(&overlay_);
    SDL_ShowCursor((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) ? SDL_DISABLE
                                                                         : SDL_ENABLE);
    study_.SetShown(options.study);
    if (study_.Shown()) ReservePanel();
  }

  ~WindowDisplay() override {
    WriteLog();
    // On a lost connection SDL's teardown would wait for the server for
    // ever; the process is ending, and what SDL holds goes with it.
    if (ConnectionGone()) {
      painter_->Abandon();
      return;
    }
    ClosingConnection();
    painter_.reset();  // its textures go before their renderer
    if (panel_texture_) SDL_DestroyTexture(panel_texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SettleConnection();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool RealTime() const override { return true; }

  void Show(const Picture& picture, int64_t tick) override {
    if (ConnectionGone()) return;
    const int64_t start = log_path_.empty() ? 0 : MonotonicNs();
    view_.Shown(tick);
    overlay_.Set(view_.Spans(MonotonicNs()), view_.HelpShown());
    const bool drawn = painter_->Show(study_.Highlighting() && study_.MomentTick() == tick
                                          ? study_.Highlighted(picture)
                                          : picture,
                                      tick);
    if (study_.Shown()) PaintPanel(tick);
    if (!log_path_.empty()) log_.push_back({tick, start, MonotonicNs(), drawn});
  }

  void Pump(Input& input) override {
    if (ConnectionGone()) return;
    if (title_until_ns_ != 0 && MonotonicNs() > title_until_ns_) {
      SDL_SetWindowTitle(window_, Title().c_str());
      title_until_ns_ = 0;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (WindowDestroyed()) break;
      switch (e.type) {
        case SDL_QUIT:
          if (!ConnectionLost(window_)) input.Close();
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            input.Close();
          else
            painter_->Invalidate();  // exposed, resized, restored...: draw again
          break;
        case SDL_MOUSEMOTION:
          if (study_.Shown()) study_.Mouse(e.motion.x, e.motion.y, painter_->Placed(), PanelX());
          break;
        case SDL_KEYDOWN: {
          last_scan_ = detail::PcScanCode(e.key.keysym.scancode);
          const detail::KeyResult key = detail::MapKeyDown(e.key.keysym);
          text_owner_.KeyDown(key, e.key.keysym.mod);
          switch (key.action) {
            case detail::KeyAction::Key:
              if (input.Paused() && StudyKey(key.word)) break;
              if (!input.Paused() || !HostKeyWhilePaused(key.word, e.key.keysym.mod, input))
                input.Key(static_cast<uint8_t>(key.word & 0xFF),
                          static_cast<uint8_t>(key.word >> 8));
              break;
            case detail::KeyAction::Slower: SpeedKey(TimelineKey::Slower, input); break;
            case detail::KeyAction::Faster: SpeedKey(TimelineKey::Faster, input); break;
            case detail::KeyAction::NormalSpeed: SpeedKey(TimelineKey::NormalSpeed, input); break;
            case detail::KeyAction::CtrlBreak: input.CtrlBreak(); break;
            case detail::KeyAction::Pause:
              // Either pause key goes on from a pause, held down only once.
              // Going on, the status stays a while (paused, it stands anyway).
              if (e.key.repeat) break;
              if (input.Paused()) {
                input.Resume();
                view_.TimelineKey(MonotonicNs());
              } else {
                input.Pause();
              }
              break;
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
          if (!text_owner_.Program()) break;
          for (uint8_t code : detail::Cp437FromUtf8(e.text.text)) input.Key(code, last_scan_);
          break;
        default: break;
      }
    }
    if (WindowDestroyed()) input.Close();
  }

  // A capture's announcement stands in the title for a few seconds.
  void Announce(const std::string& line) override {
    SDL_SetWindowTitle(window_, (Title() + " - " + line).c_str());
    title_until_ns_ = MonotonicNs() + 4'000'000'000;
  }

  // The status over the picture; a seek shows no picture until it ends, so
  // its progress is drawn over the last one.
  void ShowTimeline(const TimelineStatus& status) override {
    if (ConnectionGone()) return;
    view_.Status(status, MonotonicNs());
    if (status.state != TimelineStatus::State::Seeking) return;
    overlay_.Set(view_.Spans(MonotonicNs()), view_.HelpShown());
    painter_->Refresh();
  }

  // The run's state ends the title.
  void ShowStatus(const std::string& status) override {
    if (ConnectionGone()) return;
    status_ = status;
    SDL_SetWindowTitle(window_, Title().c_str());
    title_until_ns_ = 0;
  }

  bool StudyView() const override { return true; }
  bool StudyShown() const override { return study_.Shown(); }
  void ShowStudy(const StudyMoment& moment) override { study_.SetMoment(moment); }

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
    if (last.text && isatty(STDOUT_FILENO) && (code == kExitNormal || code == kExitInterrupted)) {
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

  std::string Title() const { return status_.empty() ? title_ : title_ + " - " + status_; }

  // The keys the host keeps while paused: the steps, Delete, the help.
  // Returns whether the key was the host's.
  bool HostKeyWhilePaused(uint16_t word, uint16_t mod, Input& input) {
    const PausedKey key =
        PausedKeyOf(static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8),
                    (mod & KMOD_SHIFT) != 0, view_.HelpShown());
    switch (key.action) {
      case PausedAction::Step: input.Timeline(key.step); break;
      case PausedAction::DropLaterKeys: input.DropLaterKeys(); break;
      case PausedAction::Help: view_.ToggleHelp(); return true;
      case PausedAction::CloseHelp: view_.CloseHelp(); return true;
      case PausedAction::None: return false;
    }
    view_.TimelineKey(MonotonicNs());
    return true;
  }

  void SpeedKey(TimelineKey key, Input& input) {
    input.Timeline(key);
    view_.TimelineKey(MonotonicNs());
  }

  // While paused, F2 shows or hides the study view and F3 the pixels the
  // tick wrote; otherwise they are the program's keys.
  bool StudyKey(uint16_t word) {
    if (word == 0x3C00) {
      const bool shown = !study_.Shown();
      study_.SetShown(shown);
      if (shown)
        ReservePanel();
      else
        painter_->SetPanel(0, nullptr);
      if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (shown) unstudied_h_ = h;
        SDL_SetWindowSize(window_, std::max(w + (shown ? 1 : -1) * detail::StudyPanel::kWidth, 160),
                          shown              ? std::max(h, detail::StudyPanel::kHeight)
                          : unstudied_h_ > 0 ? unstudied_h_
                                             : h);
        KeepOnScreen();
      }
      painter_->Invalidate();
      return true;
    }
    if (word == 0x3D00 && study_.Shown()) {
      study_.ToggleHighlight();
      painter_->Invalidate();
      return true;
    }
    return false;
  }

  // A window widened past the desktop's edge moves back onto it.
  void KeepOnScreen() {
    SDL_Rect usable{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    const int nx = std::max(usable.x, std::min(x, usable.x + usable.w - w));
    const int ny = std::max(usable.y, std::min(y, usable.y + usable.h - h));
    if (nx != x || ny != y) SDL_SetWindowPosition(window_, nx, ny);
  }

  void ReservePanel() {
    painter_->SetPanel(detail::StudyPanel::kWidth,
                       [this](SDL_Renderer* renderer, const SDL_Rect& strip) {
                         if (panel_texture_) {
                           const SDL_Rect source{0, 0, strip.w, std::min(strip.h, panel_h_)};
                           const SDL_Rect dest{strip.x, strip.y, source.w, source.h};
                           SDL_RenderCopy(renderer, panel_texture_, &source, &dest);
                         }
                       });
  }

  int PanelX() const {
    int w = 0, h = 0;
    if (renderer_)
      SDL_GetRendererOutputSize(renderer_, &w, &h);
    else
      SDL_GetWindowSize(window_, &w, &h);
    return w - detail::StudyPanel::kWidth;
  }

  // The panel beside the picture, drawn again when its moment, the mouse or
  // the window's surface changed.
  void PaintPanel(int64_t tick) {
    int w = 0, h = 0;
    if (renderer_) {
      SDL_GetRendererOutputSize(renderer_, &w, &h);
      if (!study_.Dirty() && h == panel_h_) return;
      const std::vector<uint32_t>& pixels = study_.Render(h);
      if (!panel_texture_ || panel_h_ != h) {
        if (panel_texture_) SDL_DestroyTexture(panel_texture_);
        panel_texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              detail::StudyPanel::kWidth, std::max(h, 1));
        panel_h_ = h;
      }
      if (panel_texture_ && h > 0)
        SDL_UpdateTexture(panel_texture_, nullptr, pixels.data(), detail::StudyPanel::kWidth * 4);
      painter_->Redraw(tick);
      return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (!study_.Dirty() && surface == panel_surface_ && surface->w == panel_w_ &&
        surface->h == panel_h_)
      return;
    panel_surface_ = surface;
    panel_w_ = surface->w;
    panel_h_ = surface->h;
    std::vector<uint32_t>& pixels = study_.Render(surface->h);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), detail::StudyPanel::kWidth, std::max(surface->h, 1), 32,
        detail::StudyPanel::kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    SDL_Rect dest{surface->w - detail::StudyPanel::kWidth, 0, detail::StudyPanel::kWidth,
                  surface->h};
    SDL_BlitSurface(source, nullptr, surface, &dest);
    SDL_FreeSurface(source);
    SDL_Rect update{std::max(surface->w - detail::StudyPanel::kWidth, 0), 0,
                    std::min(detail::StudyPanel::kWidth, surface->w), surface->h};
    SDL_UpdateWindowSurfaceRects(window_, &update, 1);
  }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    painter_->Invalidate();
  }

  // The presentation times, for the benchmark (DEMOLIB_PRESENT_LOG=file).
  void WriteLog() const {
    if (log_path_.empty()) return;
    std::ofstream out(log_path_);
    out << "# path " << path_ << "\n# tick start_ns end_ns drawn\n";
    for (const LogEntry& e : log_)
      out << e.tick << ' ' << e.start_ns << ' ' << e.end_ns << ' ' << (e.drawn ? 1 : 0) << '\n';
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  std::string path_;
  std::unique_ptr<detail::WindowPainter> painter_;
  uint8_t last_scan_ = 0;
  detail::TextOwner text_owner_;
  StatusView view_;
  detail::WindowOverlay overlay_;
  std::string log_path_;
  std::vector<LogEntry> log_;
  const std::string title_ = SDL_GetWindowTitle(window_);
  int64_t title_until_ns_ = 0;  // when an announcement leaves the title
  std::string status_;
  // The study view and what it is drawn into.
  detail::StudyPanel study_{false};
  SDL_Texture* panel_texture_ = nullptr;
  SDL_Surface* panel_surface_ = nullptr;
  int panel_w_ = 0, panel_h_ = 0;
  int unstudied_h_ = 0;
};

}  // namespace

namespace {

// The window at its size: --scale, else the largest that fits the desktop.
SDL_Window* OpenWindow(const Setup& setup) {
  const Options& options = setup.options;
  SDL_Rect usable{0, 0, 1280, 1024};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  // The study view takes a strip beside the picture.
  const int panel = options.study ? detail::StudyPanel::kWidth : 0;
  const int scale = options.scale > 0 ? options.scale
                                      : detail::DefaultScale(std::max(usable.w - panel, 320),
                                                             usable.h - kDecorationAllowance,
                                                             options.square_pixels);
  int width = detail::kPictureWidth * scale,
      height = (options.square_pixels ? detail::kPictureHeight : detail::kPictureHeight43) * scale;
  if (panel) {
    width += panel;
    height =
        std::max(height, std::min(detail::StudyPanel::kHeight, usable.h - kDecorationAllowance));
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  return SDL_CreateWindow(setup.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                          width, height, flags);
}

}  // namespace

std::unique_ptr<Display> MakeWindowDisplay(const Setup& setup, std::string& why) {
  why = NoDesktop(setup.automatic);
  if (!why.empty()) return nullptr;
  SetVideoHints();
  // A server that goes away while the X library writes to it would end the
  // process with SIGPIPE; ignored, the write fails and the library's I/O
  // error handler ends the run with the lost connection's code and reason.
  std::signal(SIGPIPE, SIG_IGN);
  std::string gpu;
  GpuProbe probe;
  std::string path = ChoosePath(probe);

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    FinishGpuProbe(probe, gpu);
    why = InitFailure();
    return nullptr;
  }
  if (setup.automatic && ShowsNothing(SDL_GetCurrentVideoDriver())) {
    why = std::string("no desktop to open a window on (SDL's ") + SDL_GetCurrentVideoDriver() +
          " video driver shows nothing)";
    FinishGpuProbe(probe, gpu);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_Window* window = OpenWindow(setup);
  if (!window) {
    why = std::string("cannot open a window: ") + SDL_GetError();
    FinishGpuProbe(probe, gpu);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, 160, 120);
  SetWindowIcon(window, setup.program);
  WatchConnection(window);
  if (path.empty()) path = FinishGpuProbe(probe, gpu) ? "renderer" : "framebuffer";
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
