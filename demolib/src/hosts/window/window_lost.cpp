// SPDX-License-Identifier: MIT
#include "hosts/window/window_lost.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <string>

#include "run/host.h"
#include "run/messages.h"

namespace demolib::host {
namespace {

std::atomic<bool> g_protocol_error_told{false};
std::atomic<::Display*> g_watched{nullptr};
std::atomic<bool> g_gone{false};
std::atomic<bool> g_closing{false};
// The window's own X resource, and whether an error said it no longer exists.
std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_destroyed{false};

constexpr char kLost[] = "the connection to the X server was lost";

int OnIOError(::Display* display) {
  // Only the window's connection has an exit handler that returns; SDL's
  // other connections would exit with the library's code. In the teardown
  // nothing is left to do.
  g_gone.store(true);
  if (display != g_watched.load() || g_closing.load()) DisplayLostNow(kLost);
  DisplayLost(kLost);
  return 0;
}

// Returning from here makes the library's call return instead of exiting;
// the display is dead from then on and the run ends at its next step.
void OnIOErrorExit(::Display*, void*) {}

int OnProtocolError(::Display* display, XErrorEvent* event) {
  // The window itself refused (another client destroyed it): nothing can be
  // shown any more, so the run ends as when the window is closed. Extension
  // errors count too, as GL reports a dead drawable through its own codes.
  const bool window_error = event->error_code == BadWindow || event->error_code == BadDrawable ||
                            event->error_code >= 128;
  if (window_error && g_window.load() != 0 && event->resourceid == g_window.load()) {
    g_destroyed.store(true);
    return 0;
  }
  if (!g_protocol_error_told.exchange(true)) {
    char text[160] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    detail::Complain(std::string("X error ignored: ") + text + " (request " +
                     std::to_string(event->request_code) + "." + std::to_string(event->minor_code) +
                     ")");
  }
  return 0;
}

}  // namespace

void WatchConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_watched.store(info.info.x11.display);
  g_window.store(info.info.x11.window);
  g_destroyed.store(false);
  g_gone.store(false);
  g_closing.store(false);
  XSetIOErrorHandler(OnIOError);
  XSetIOErrorExitHandler(info.info.x11.display, OnIOErrorExit, nullptr);
  XSetErrorHandler(OnProtocolError);
}

bool ConnectionGone() { return g_gone.load(); }

bool WindowDestroyed() { return g_destroyed.load(); }

void ClosingConnection() { g_closing.store(true); }

void SettleConnection() {
  if (::Display* display = g_watched.load(); display && !g_gone.load()) XSync(display, False);
}

bool ConnectionLost(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return false;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    // The client library SDL loaded, asked without linking it here.
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return false;
    using GetError = int (*)(void*);
    auto get_error = reinterpret_cast<GetError>(dlsym(library, "wl_display_get_error"));
    const bool lost = get_error && get_error(info.info.wl.display) != 0;
    dlclose(library);
    if (lost) DisplayLost("the connection to the Wayland compositor was lost");
    return lost;
  }
#endif
  return false;
}

}  // namespace demolib::host
