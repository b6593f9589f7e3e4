# SPDX-License-Identifier: MIT
# Headless frames per second (Google Benchmark); bench/run-all.sh adds the
# instructions per frame from callgrind.
find_package(benchmark REQUIRED)
add_executable(headless_bench headless_bench.cpp)
target_link_libraries(headless_bench PRIVATE pointcloud_core plasmascroll_core glowblobs_core
                                             demolib_internals benchmark::benchmark)
target_compile_definitions(headless_bench PRIVATE DEMOS_BENCH_DATA="${PROJECT_SOURCE_DIR}/data")
