# The window display (SDL2) and the text-mode renderer it shares with shots.
find_package(SDL2 REQUIRED)
target_sources(demolib PRIVATE
  src/text_render.cpp
  src/window.cpp
  src/window_keys.cpp
  src/window_scale.cpp)
target_link_libraries(demolib PRIVATE SDL2::SDL2)
