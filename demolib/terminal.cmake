# SPDX-License-Identifier: MIT
# The terminal display: libchafa for graphics (Debian libchafa-dev).
find_package(Threads REQUIRED)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET GLOBAL chafa)
demolib_layer(demolib_terminal SEES hardware picture ${DEMOS_HOST_VIEW_OF_RUN} hosts/terminal hosts/shared SOURCES
  src/hosts/terminal/terminal.cpp
  src/hosts/terminal/terminal_chafa.cpp
  src/hosts/terminal/terminal_keys.cpp
  src/hosts/terminal/terminal_overlay.cpp
  src/hosts/terminal/terminal_render.cpp
  src/hosts/terminal/terminal_tty.cpp)
demolib_host(demolib_terminal)
target_link_libraries(demolib_terminal PUBLIC PkgConfig::CHAFA Threads::Threads)
