// SPDX-License-Identifier: MIT
// The window's icon, which the desktop shows in its task list and title bar
// (_NET_WM_ICON on X11) for a window started without its desktop entry.
#pragma once
#include <SDL.h>

#include <string>

namespace demolib::host {

// Sets the program's own icon from the icon theme installed beside it (or a
// build's icons, for a program run from its build folder); without either
// the window keeps the desktop's default.
void SetWindowIcon(SDL_Window* window, const std::string& program);

}  // namespace demolib::host
