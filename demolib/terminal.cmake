# The terminal display: libchafa for graphics (Debian libchafa-dev).
find_package(Threads REQUIRED)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET GLOBAL chafa)
target_sources(demolib PRIVATE
  src/hosts/terminal/terminal.cpp
  src/hosts/terminal/terminal_chafa.cpp
  src/hosts/terminal/terminal_keys.cpp
  src/hosts/terminal/terminal_render.cpp
  src/hosts/terminal/terminal_tty.cpp)
target_link_libraries(demolib PRIVATE PkgConfig::CHAFA Threads::Threads)
