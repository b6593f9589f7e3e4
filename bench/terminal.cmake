# SPDX-License-Identifier: MIT
# The terminal display: CPU of the program and of tmux, pictures and bytes
# per second in a 160x50 tmux pane in truecolour symbols, and the picture's
# mean colour error, per --terminal-quality. Needs tmux.
#   cmake --build BUILD --target bench_terminal
# or bench/terminal_bench.sh BUILD [SECONDS] [COLSxROWS] [GRAPHICS] [QUALITIES].

# The symbol renderer on headless frames: CPU per picture and the mean
# colour error per tuning (run by terminal_bench.sh).
add_executable(terminal_quality terminal_quality.cpp)
target_link_libraries(terminal_quality PRIVATE demolib_internals PkgConfig::CHAFA PNG::PNG)

add_custom_target(bench_terminal
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/terminal_bench.sh ${PROJECT_BINARY_DIR} 10 160x50 symbols
  DEPENDS terminal_quality ${DEMOS_PROGRAMS}
  USES_TERMINAL
  COMMENT "Terminal display: CPU, pictures per second and picture error in a 160x50 tmux pane")
