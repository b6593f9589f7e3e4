# The window display (SDL2).
find_package(SDL2 REQUIRED)
# The X library's error handlers, for a lost X server.
find_package(X11 REQUIRED)
target_sources(demolib PRIVATE
  src/hosts/window/window.cpp
  src/hosts/window/window_keys.cpp
  src/hosts/window/window_damage.cpp
  src/hosts/window/window_lost.cpp
  src/hosts/window/window_paint.cpp
  src/hosts/window/window_scale.cpp)
target_link_libraries(demolib PRIVATE SDL2::SDL2 X11::X11 ${CMAKE_DL_LIBS})
