# SPDX-License-Identifier: MIT
# The window display (SDL2).
find_package(SDL2 REQUIRED)
# The X library's error handlers, for a lost X server.
find_package(X11 REQUIRED)
demolib_layer(demolib_window SEES hardware picture ${DEMOS_HOST_VIEW_OF_RUN} hosts/window hosts/shared SOURCES
  src/hosts/window/window_overlay.cpp
  src/hosts/window/window.cpp
  src/hosts/window/window_keys.cpp
  src/hosts/window/window_damage.cpp
  src/hosts/window/window_driver.cpp
  src/hosts/window/window_icon.cpp
  src/hosts/window/window_lost.cpp
  src/hosts/window/window_paint.cpp
  src/hosts/window/window_scale.cpp
  src/hosts/window/window_study.cpp)
demolib_host(demolib_window)
target_link_libraries(demolib_window PUBLIC SDL2::SDL2 X11::X11 PNG::PNG ${CMAKE_DL_LIBS})
# The window's icon, from the icon theme installed beside the program, or in
# a build from the icons the build renders (packaging.cmake): both relative
# to the program's folder, so that no build's own path is compiled in.
file(RELATIVE_PATH _icons_from_bin ${DEMOS_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATAROOTDIR}/icons/hicolor)
file(RELATIVE_PATH _build_icons_from_bin ${PROJECT_BINARY_DIR}/pointcloud
  ${PROJECT_BINARY_DIR}/dist/icons)
set_property(SOURCE src/hosts/window/window_icon.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  DEMOS_ICONS_FROM_BIN="${_icons_from_bin}" DEMOS_BUILD_ICONS_FROM_BIN="${_build_icons_from_bin}")
