// SPDX-License-Identifier: MIT
// Going back in the timeline: a seek back runs the program again from its
// start on the virtual clock, silently, to the tick sought, as a window or
// terminal run's replay runs headless. Timed here, in this process, for 10
// minutes of demo (42,052 ticks); the goal is at most half a second. The
// figure is the wall time of the whole run (a person waits for it), the
// program's start-up included.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demolib/runtime.h"
#include "glowblobs.h"
#include "plasmascroll.h"
#include "pointcloud.h"

namespace {

constexpr int64_t kTicks = 42'052;  // 10 minutes at 70.086 Hz

void Seek(benchmark::State& state, const char* name, void (*body)(), void (*reset)(),
          demolib::ProgramUses uses) {
  // The replay of a window run with no keys, to the tick sought.
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("seek_bench_" + std::to_string(getpid()) + ".replay"))
                               .string();
  std::ofstream(file) << name << " replay 1\nseed 1\nclock real\nkeys\nlast " << kTicks << "\n";
  std::vector<std::string> args{name, "--display=none", "--replay=" + file};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int code =
        demolib::RunProgram(static_cast<int>(args.size()), argv.data(), name, body, reset, uses);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (code != 0) {
      state.SkipWithError("the run did not reach the tick");
      break;
    }
    state.SetIterationTime(took.count());
  }
  std::filesystem::remove(file);
}

// As each program's main() runs it.
BENCHMARK_CAPTURE(Seek, pointcloud, "pointcloud", pointcloud::Main, [] { pointcloud::G = {}; },
                  {.files = true,
                   .heap = true,
                   .break_check = true,
                   .state = &pointcloud::G,
                   .state_size = sizeof pointcloud::G})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    Seek, plasmascroll, "plasmascroll", plasmascroll::Main, [] { plasmascroll::G = {}; },
    {.random = true, .heap = true, .state = &plasmascroll::G, .state_size = sizeof plasmascroll::G})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    Seek, glowblobs, "glowblobs", glowblobs::Main, [] { glowblobs::G = {}; },
    demolib::ProgramUses{.state = &glowblobs::G, .state_size = sizeof glowblobs::G})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // pointcloud reads its point files from the current folder.
  std::filesystem::current_path(DEMOS_BENCH_DATA);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
