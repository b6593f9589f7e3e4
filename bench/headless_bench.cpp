// SPDX-License-Identifier: MIT
// Headless frames per second: each program's frame loop run in this process
// under the virtual clock, timed from the end of its start-up to its last
// frame, so that loading and the end screen stay out of the figure. The time
// is the thread's CPU time: on a shared machine the wall clock also counts
// the time other work had the core. The frames are the retraces the loop
// waited for.
#include <benchmark/benchmark.h>

#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demolib/console.h"
#include "demolib/runtime.h"
#include "glowblobs.h"
#include "hardware/time.h"
#include "plasmascroll.h"
#include "pointcloud.h"
#include "run/state.h"

namespace {

using demolib::detail::Time;

// The loop ends at the key of this tick (glowblobs lets its trails run out
// after it).
constexpr int kKeyTick = 600;

double g_seconds = 0;
int64_t g_frames = 0;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void TimeLoop(void (*loop)()) {
  const Time start = demolib::detail::Now();
  const double cpu = CpuSeconds();
  loop();
  g_seconds = CpuSeconds() - cpu;
  g_frames = (demolib::detail::Now() - start) / demolib::detail::kUnitsPerTick;
  demolib::ExitProgram(0);
}

void PointcloudBody() {
  pointcloud::StartUp();
  TimeLoop(pointcloud::FrameLoop);
}

void PlasmascrollBody() {
  demolib::SetBreakCheck(false);  // as its Main
  plasmascroll::StartUp();
  TimeLoop(plasmascroll::FrameLoop);
}

void GlowblobsLoop() {
  while (!glowblobs::RunFrame()) {}
}

void GlowblobsBody() {
  glowblobs::StartUp();
  TimeLoop(GlowblobsLoop);
}

void Frames(benchmark::State& state, const char* name, void (*body)(), void (*reset)()) {
  std::vector<std::string> args{name, "--display=none", "--seed=1",
                                "--keys=" + std::to_string(kKeyTick) + ":a"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const int code =
        demolib::RunProgram(static_cast<int>(args.size()), argv.data(), name, body, reset);
    if (code != 0) {
      state.SkipWithError("the program did not run to its last frame");
      return;
    }
    state.SetIterationTime(g_seconds);
    seconds += g_seconds;
    frames += g_frames;
  }
  state.counters["frames_per_s"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(Frames, pointcloud, "pointcloud", PointcloudBody, [] { pointcloud::G = {}; })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frames, plasmascroll, "plasmascroll", PlasmascrollBody,
                  [] { plasmascroll::G = {}; })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frames, glowblobs, "glowblobs", GlowblobsBody, [] { glowblobs::G = {}; })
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
