// SPDX-License-Identifier: MIT
// A step back in the timeline after 1, 10 and 60 minutes of run: paused
// there (--pause-at, a seek from tick 0 that leaves checkpoints on its way),
// a display that steps back a tick (as holding Left does) or a second at a
// time, and times each step from the request to the picture of its tick. With the
// program's state record registered a step runs on from the newest
// checkpoint before it; without it (from_start) from tick 0, as before
// checkpoints. The goal: after an hour at most twice the cost after a
// minute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demolib/runtime.h"
#include "glowblobs.h"
#include "plasmascroll.h"
#include "pointcloud.h"
#include "run/checkpoint.h"
#include "run/state.h"
#include "run/test_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using demolib::detail::R;

struct Steps {
  int64_t from = 0;
  int count = 0;
  int64_t by = 1;  // ticks a step goes back
  int64_t asked_for = -1;
  Clock::time_point asked;
  std::vector<double> seconds;
};
Steps g_steps;

class SteppingDisplay final : public demolib::host::Display {
 public:
  bool RealTime() const override { return true; }
  void Show(const demolib::detail::Picture&, int64_t tick) override {
    if (tick == g_steps.asked_for && g_steps.asked_for >= 0) {
      g_steps.seconds.push_back(
          std::chrono::duration<double>(Clock::now() - g_steps.asked).count());
      g_steps.asked_for = -1;
    }
  }
  void Pump(demolib::host::Input& input) override {
    // A long seek pumps the display on its way: only a pause steps.
    if (!input.Paused() || g_steps.asked_for >= 0 ||
        R().timeline.state == demolib::detail::TimelineState::Seeking)
      return;
    if (static_cast<int>(g_steps.seconds.size()) == g_steps.count) {
      input.Close();
      return;
    }
    g_steps.asked_for = R().moment.tick - g_steps.by;
    g_steps.asked = Clock::now();
    input.SeekTo(g_steps.asked_for);
  }
};

std::unique_ptr<demolib::host::Display> MakeStepping() {
  return std::make_unique<SteppingDisplay>();
}

void StepBack(benchmark::State& state, const char* name, void (*body)(), void (*reset)(),
              demolib::ProgramUses uses, bool from_start) {
  const int64_t minutes = state.range(0);
  const int64_t by = state.range(1);
  if (from_start) uses.state = nullptr;
  g_steps = {};
  g_steps.count = static_cast<int>(state.max_iterations);
  g_steps.by = by;
  const int64_t tick = minutes * 60 * 70086 / 1000;
  std::vector<std::string> args{name, "--mute", "--seed=1", "--pause-at=" + std::to_string(tick)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  demolib::detail::OverrideDisplay(MakeStepping);
  demolib::RunProgram(static_cast<int>(args.size()), argv.data(), name, body, reset, uses);
  demolib::detail::OverrideDisplay(nullptr);
  const auto figures = demolib::detail::Checkpoints();
  size_t i = 0;
  for (auto _ : state) {
    if (i >= g_steps.seconds.size()) {
      state.SkipWithError("a step did not arrive");
      break;
    }
    state.SetIterationTime(g_steps.seconds[i++]);
  }
  state.counters["checkpoints"] = static_cast<double>(figures.count);
  state.counters["KiB"] = static_cast<double>(figures.bytes) / 1024;
}

void Register(const char* name, void (*body)(), void (*reset)(), demolib::ProgramUses uses) {
  for (bool from_start : {false, true}) {
    const std::string label = std::string(name) + (from_start ? "/from_start" : "/checkpoints");
    benchmark::RegisterBenchmark(label.c_str(), StepBack, name, body, reset, uses, from_start)
        ->ArgsProduct({{1, 10, 60}, {1, 70}})
        ->ArgNames({"minutes", "back"})
        // Steps a tick back stand at one phase of the programs' cycles;
        // 40 steps a second back cover pointcloud's 600-frame cycle 4 times.
        ->Iterations(from_start ? 3 : 40)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // pointcloud reads its point files from the current folder.
  std::filesystem::current_path(DEMOS_BENCH_DATA);
  Register("pointcloud", pointcloud::Main, [] { pointcloud::G = {}; },
           {.files = true,
            .heap = true,
            .break_check = true,
            .state = &pointcloud::G,
            .state_size = sizeof pointcloud::G});
  Register("plasmascroll", plasmascroll::Main, [] { plasmascroll::G = {}; },
           {.random = true,
            .heap = true,
            .state = &plasmascroll::G,
            .state_size = sizeof plasmascroll::G});
  Register("glowblobs", glowblobs::Main, [] { glowblobs::G = {}; },
           {.state = &glowblobs::G, .state_size = sizeof glowblobs::G});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
