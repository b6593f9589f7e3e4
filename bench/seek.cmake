# SPDX-License-Identifier: MIT
# Going back 10 minutes of demo in the timeline (Google Benchmark).
add_executable(seek_bench seek_bench.cpp)
target_link_libraries(seek_bench PRIVATE pointcloud_core plasmascroll_core glowblobs_core
                                         demolib benchmark::benchmark)
target_compile_definitions(seek_bench PRIVATE DEMOS_BENCH_DATA="${PROJECT_SOURCE_DIR}/data")

# A step back after 1, 10 and 60 minutes, through the checkpoints and from
# tick 0 (Google Benchmark).
add_executable(step_back_bench step_back_bench.cpp)
target_link_libraries(step_back_bench PRIVATE pointcloud_core plasmascroll_core glowblobs_core
                                              demolib_internals benchmark::benchmark)
target_compile_definitions(step_back_bench PRIVATE DEMOS_BENCH_DATA="${PROJECT_SOURCE_DIR}/data")
