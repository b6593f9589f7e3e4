# Terminal display throughput: each built program in a 160x50 tmux pane in
# truecolour symbols; bytes and pictures per second. Needs tmux.
#   cmake --build BUILD --target bench_terminal
# or bench/terminal_bench.sh BUILD [SECONDS] [COLSxROWS] [GRAPHICS].
set(TERMINAL_BENCH_PROGRAMS)
foreach(program pointcloud plasmascroll glowblobs)
  if(TARGET ${program})
    list(APPEND TERMINAL_BENCH_PROGRAMS ${program})
  endif()
endforeach()
add_custom_target(bench_terminal
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/terminal_bench.sh ${PROJECT_BINARY_DIR} 10 160x50 symbols
  DEPENDS ${TERMINAL_BENCH_PROGRAMS}
  USES_TERMINAL
  COMMENT "Terminal display: bytes and pictures per second in a 160x50 tmux pane")
