// SPDX-License-Identifier: MIT
// The window's driver policy: which of SDL's video drivers may open the
// window, what to say when none can, and whether the machine's GPU is worth
// SDL's renderer. Apart from the display, so that a desktop's fix (X11,
// Wayland, a console) has one home.
#include "hosts/window/window_driver.h"

#include <SDL.h>
#include <glob.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace demolib::host {
namespace {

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

// Whether the machine has a GPU that could render at all: without a render
// node, GL can only be software.
bool HasRenderNode() {
  glob_t found{};
  const bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}

std::string Where() {
  if (const char* display = std::getenv("DISPLAY")) return std::string(" on display ") + display;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY")) return std::string(" on ") + wayland;
  return "";
}

}  // namespace

std::string NoDesktop(bool automatic) {
  if (automatic && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("SDL_VIDEODRIVER"))
    return "no desktop to open a window on (DISPLAY is not set)";
  const char* forced_driver = std::getenv("SDL_VIDEODRIVER");
  if (automatic && ShowsNothing(forced_driver))
    return std::string("no desktop to open a window on (SDL_VIDEODRIVER=") + forced_driver +
           " shows nothing)";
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

std::string ChoosePath(GpuProbe& probe) {
  // DEMOLIB_PRESENT=framebuffer|renderer overrides the choice (to measure both).
  const char* forced = std::getenv("DEMOLIB_PRESENT");
  if (forced && (std::strcmp(forced, "framebuffer") == 0 || std::strcmp(forced, "renderer") == 0))
    return forced;
  if (!HasRenderNode()) return "framebuffer";
  probe = StartGpuProbe();
  return "";
}

GpuProbe StartGpuProbe() {
  GpuProbe probe;
  int fds[2];
  if (pipe(fds) != 0) return probe;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return probe;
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
  probe.child = child;
  probe.fd = fds[0];
  return probe;
}

bool FinishGpuProbe(GpuProbe& probe, std::string& description) {
  if (probe.child < 0) return false;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(probe.fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) description.append(buffer, static_cast<size_t>(n));
  close(probe.fd);
  int status = 0;
  while (waitpid(probe.child, &status, 0) < 0 && errno == EINTR) {}
  probe.child = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace demolib::host
