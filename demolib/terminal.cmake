# The terminal display: libchafa for graphics (Debian libchafa-dev).
find_package(Threads REQUIRED)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET GLOBAL chafa)
target_sources(demolib PRIVATE
  src/terminal.cpp
  src/terminal_chafa.cpp
  src/terminal_keys.cpp
  src/terminal_render.cpp
  src/terminal_tty.cpp)
target_link_libraries(demolib PRIVATE PkgConfig::CHAFA Threads::Threads)
