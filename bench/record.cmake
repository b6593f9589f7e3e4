# SPDX-License-Identifier: MIT
# The cost of recording, headless and in real time (needs Xvfb for the
# latter).
#   cmake --build BUILD --target bench_record
# or bench/record_bench.sh BUILD [SECONDS].
add_custom_target(bench_record
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/record_bench.sh ${PROJECT_BINARY_DIR} 10
  DEPENDS demos  # the programs and the recorder plugin
  USES_TERMINAL
  COMMENT "Recording: CPU per second of demo, headless and in a window")
