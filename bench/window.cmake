# SPDX-License-Identifier: MIT
# Window benchmarks (need a display; bench/window_bench.sh starts Xvfb).
find_package(SDL2 REQUIRED)
add_executable(window_present window_present.cpp)
target_link_libraries(window_present PRIVATE demolib_internals SDL2::SDL2 PNG::PNG)
add_executable(window_sleep window_sleep.cpp)
# The retrace rate from the clock's header alone.
target_include_directories(window_sleep PRIVATE ${PROJECT_SOURCE_DIR}/demolib/src)
add_executable(window_start window_start.cpp)
add_custom_target(bench_window
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_bench.sh ${PROJECT_BINARY_DIR} 10
  DEPENDS window_start window_sleep ${DEMOS_PROGRAMS}
  USES_TERMINAL
  COMMENT "Window display: CPU at scales 1, 2, 4 and standing, time to the first picture")
