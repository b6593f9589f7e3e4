// The run: options, backends, the retrace clock and the exit path.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "demolib/console.h"
#include "demolib/runtime.h"
#include "demolib/vga.h"
#include "run/host.h"
#include "run/options.h"
#include "run/shots.h"

namespace demolib {
namespace {

// Thrown by ExitProgram and caught by RunProgram, so that the stack unwinds
// and the run's last steps (shots, sound file, the display's end) happen.
struct ProgramExit {
  int code;
};

struct Run {
  Options options;
  std::string name = "demo";
  std::unique_ptr<host::Display> display;
  std::vector<std::unique_ptr<host::Audio>> audio;
  bool real_time = false;
  timespec start{};       // CLOCK_MONOTONIC at tick 0 (real time only)
  int64_t last_tick = 0;  // the last tick handled
  size_t next_key = 0;    // index into options.keys
  bool exiting = false;
};

Run& R() {
  static Run run;
  return run;
}

std::atomic<bool> g_interrupt{false};

void OnSignal(int) { g_interrupt.store(true); }

detail::Time RealNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t sec = ts.tv_sec - R().start.tv_sec;
  const int64_t nsec = ts.tv_nsec - R().start.tv_nsec;
  return sec * detail::kUnitsPerSecond + nsec * detail::kUnitsPerMs / 1'000'000;
}

// Sleeps to an absolute point of the clock, so that the ticks never drift.
void SleepUntilReal(detail::Time t) {
  const int64_t ns_total = t / detail::kUnitsPerSecond * 1'000'000'000 +
                           (t % detail::kUnitsPerSecond) * 1'000'000 / detail::kUnitsPerMs;
  timespec deadline = R().start;
  deadline.tv_sec += ns_total / 1'000'000'000;
  deadline.tv_nsec += ns_total % 1'000'000'000;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_nsec -= 1'000'000'000;
    ++deadline.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    if (g_interrupt.load()) return;
  }
}

void TakeShot(ShotRequest& shot) {
  detail::Picture picture;
  detail::Scanout(detail::M(), picture);
  std::string error;
  if (!detail::WriteShot(picture, shot.file, error)) detail::Complain(error);
  shot.taken = true;
}

// Everything that happens when tick n happens: the shots of that tick (what
// was drawn before it), the keys scheduled for it, the display.
void HandleTick(int64_t n, bool present) {
  Run& run = R();
  for (ShotRequest& shot : run.options.shots)
    if (!shot.at_end && !shot.taken && shot.tick == n) TakeShot(shot);
  while (run.next_key < run.options.keys.size() && run.options.keys[run.next_key].tick <= n) {
    const detail::ScheduledKey& key = run.options.keys[run.next_key++];
    if (key.ctrl_break)
      host::PressCtrlBreak();
    else
      host::QueueKey(static_cast<uint8_t>(key.word & 0xFF), static_cast<uint8_t>(key.word >> 8));
  }
  if (run.display) {
    if (present) run.display->Present(detail::M(), n);
    if (run.real_time) run.display->Pump();
  }
  run.last_tick = n;
}

// The next tick at which something is due under the virtual clock, so that
// a long jump does not walk every tick.
int64_t NextEventTick() {
  const Run& run = R();
  int64_t next = INT64_MAX;
  if (run.next_key < run.options.keys.size()) next = run.options.keys[run.next_key].tick;
  for (const ShotRequest& shot : run.options.shots)
    if (!shot.at_end && !shot.taken && shot.tick > run.last_tick) next = std::min(next, shot.tick);
  return next;
}

}  // namespace

namespace detail {

Machine& M() {
  static Machine machine;
  return machine;
}

const std::string& ProgramName() { return R().name; }

void Complain(const std::string& line) {
  std::fflush(stdout);
  std::cerr << R().name << ": " << line << std::endl;
}

Time Now() { return R().real_time ? RealNow() : M().now; }

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

int64_t CurrentTick() { return R().last_tick; }

void AdvanceTo(Time target) {
  Run& run = R();
  if (!run.real_time) {
    // The virtual clock jumps straight to the next tick at which something
    // is due: nobody watches the ticks in between.
    for (;;) {
      const int64_t limit = TickAtOrBefore(target);
      const int64_t n = std::max(run.last_tick + 1, std::min(NextEventTick(), limit));
      if (n > limit) break;
      M().now = n * kUnitsPerTick;
      HandleTick(n, false);
    }
    if (target > M().now) M().now = target;
    return;
  }
  for (;;) {
    CheckInterrupt();
    const int64_t n = run.last_tick + 1;
    const Time tick_time = n * kUnitsPerTick;
    if (tick_time > target) {
      if (target > RealNow()) SleepUntilReal(target);
      break;
    }
    if (tick_time > RealNow()) SleepUntilReal(tick_time);
    // When the program is behind, only the latest tick due is presented.
    const bool latest = RealNow() < tick_time + kUnitsPerTick;
    HandleTick(n, latest);
  }
  CheckInterrupt();
}

void CheckInterrupt() {
  if (g_interrupt.load() && !R().exiting) ExitProgram(255);
}

bool InterruptRequested() { return g_interrupt.load(); }

}  // namespace detail

namespace host {

void RequestInterrupt() { g_interrupt.store(true); }

}  // namespace host

const Options& CurrentOptions() { return R().options; }

void ExitProgram(uint8_t code) { throw ProgramExit{code}; }

void RunError(uint8_t code, const std::string& cause, uint16_t segment, uint16_t offset) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.", code, segment, offset);
  detail::Complain(cause);
  std::cerr << line << std::endl;
  // The report goes through the console too, as the DOS run-time library
  // wrote it to the screen; it must not act on a pending break.
  detail::ConsoleWriteRaw(line);
  detail::ConsoleWriteRaw("\r\n");
  ExitProgram(code);
}

namespace {

int Finish(int code) {
  Run& run = R();
  run.exiting = true;
  for (ShotRequest& shot : run.options.shots)
    if (shot.at_end && !shot.taken) TakeShot(shot);
  for (const ShotRequest& shot : run.options.shots)
    if (!shot.taken)
      detail::Complain("no shot written to " + shot.file + ": the run ended at tick " +
                       std::to_string(run.last_tick) + ", before tick " +
                       std::to_string(shot.tick));
  const detail::Time end = detail::Now();
  for (auto& audio : run.audio) audio->Finish(end);
  if (run.display)
    code = run.display->Finish(detail::M(), code, detail::M().last_call_was_key_read);
  run.audio.clear();
  run.display.reset();
  return code;
}

}  // namespace

int RunProgram(int argc, char** argv, const char* name, void (*body)()) {
  // Every run starts on a fresh machine (tests run several in one process).
  R() = Run{};
  detail::M() = detail::Machine{};
  FrameBuffer.fill(0);
  g_interrupt.store(false);
  Run& run = R();
  run.name = name;
  std::string error;
  if (!ParseOptions(argc, argv, run.options, error)) {
    std::cerr << name << ": " << error << "\n"
              << "Try '" << name << " --help' for more information." << std::endl;
    return 64;
  }
  if (run.options.help) {
    std::cout << HelpText(name);
    return 0;
  }

  // Choose the display.
  std::string why;
  switch (run.options.display) {
    case DisplayKind::None: run.display = host::MakeHeadlessDisplay(run.options); break;
    case DisplayKind::Window: run.display = host::MakeWindowDisplay(run.options, why); break;
    case DisplayKind::Terminal: run.display = host::MakeTerminalDisplay(run.options, why); break;
    case DisplayKind::Auto: {
      std::string why_window, why_terminal;
      run.display = host::MakeWindowDisplay(run.options, why_window);
      if (!run.display && isatty(STDOUT_FILENO) && isatty(STDIN_FILENO))
        run.display = host::MakeTerminalDisplay(run.options, why_terminal);
      if (!run.display)
        why = why_window + (why_terminal.empty() ? "" : "; " + why_terminal) +
              "; run it headless with --display=none";
      break;
    }
  }
  if (!run.display) {
    std::cerr << name << ": " << why << std::endl;
    return 69;
  }
  run.real_time = run.display->RealTime();

  if (!run.options.audio_out.empty()) {
    auto wav = host::MakeWavAudio(run.options.audio_out, error);
    if (!wav) {
      std::cerr << name << ": " << error << std::endl;
      return 73;
    }
    run.audio.push_back(std::move(wav));
  }
  if (run.real_time && !run.options.mute) {
    std::string audio_why;
    auto device = host::MakeDeviceAudio(run.options, audio_why);
    if (device)
      run.audio.push_back(std::move(device));
    else if (!audio_why.empty())
      detail::Complain(audio_why + "; running silently");
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
  if (run.real_time) clock_gettime(CLOCK_MONOTONIC, &run.start);

  int code = 0;
  try {
    // Keys and shots of tick 0 belong to the start, before the program runs.
    HandleTick(0, run.real_time);
    detail::PrepareConsole();
    body();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  try {
    return Finish(code);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

namespace detail {

void SpeakerEvent(Time time, uint16_t hz) {
  for (auto& audio : R().audio) audio->Tone(time, hz);
}

Time NextKeyTime() {
  const Run& run = R();
  if (run.real_time) return (run.last_tick + 1) * kUnitsPerTick;
  if (run.next_key < run.options.keys.size())
    return run.options.keys[run.next_key].tick * kUnitsPerTick;
  return -1;
}

Time FlightStepPause() { return R().display ? R().display->FlightStepPause() : 0; }

void PumpNow() {
  Run& run = R();
  if (!run.real_time) return;
  // Handle ticks that have passed without sleeping.
  AdvanceTo(RealNow());
}

}  // namespace detail
}  // namespace demolib
