# The window display (SDL2).
find_package(SDL2 REQUIRED)
# The X library's error handlers, for a lost X server.
find_package(X11 REQUIRED)
demolib_layer(demolib_window SEES hardware picture run hosts/window SOURCES
  src/hosts/window/window.cpp
  src/hosts/window/window_keys.cpp
  src/hosts/window/window_damage.cpp
  src/hosts/window/window_lost.cpp
  src/hosts/window/window_paint.cpp
  src/hosts/window/window_scale.cpp)
demolib_host(demolib_window)
target_link_libraries(demolib_window PUBLIC SDL2::SDL2 X11::X11 ${CMAKE_DL_LIBS})
