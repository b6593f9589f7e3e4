// SPDX-License-Identifier: MIT
// The window's connection to the desktop, watched: a lost X server or
// Wayland compositor ends the run with the display-lost code, decided by the
// program rather than by the library's default handler (which exits with 1).
#pragma once
#include <SDL.h>

namespace demolib::host {

// Installs the X library's error handlers for the window's connection (on
// X11; nothing elsewhere). A protocol error is reported once and ignored.
void WatchConnection(SDL_Window* window);

// Whether the X server's connection has gone: nothing may be asked of SDL's
// video then (it waits for replies that never come, at full speed).
bool ConnectionGone();

// Whether the X server said the window no longer exists (another client
// destroyed it): the run ends as when the window is closed.
bool WindowDestroyed();

// The window is being taken down: a lost connection found from here on
// ends the process at once, as SDL's teardown would wait on it for ever.
void ClosingConnection();

// The window is gone: the server's answers to the teardown are read while
// the program's handlers are in place, as SDL puts the library's back before
// it closes the connection, and an error read then would exit with 1.
void SettleConnection();

// SDL reported a quit: whether that was the connection going away rather
// than the user closing the window (Wayland reports a lost compositor so).
bool ConnectionLost(SDL_Window* window);

}  // namespace demolib::host
