// SPDX-License-Identifier: MIT
// The start of a run: the command line, the display and the sound, then
// the program's body on a fresh machine.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <iostream>
#include <new>

#include "demolib/exit_codes.h"
#include "demolib/runtime.h"
#include "run/capture.h"
#include "run/checkpoint.h"
#include "run/clock.h"
#include "run/interrupt.h"
#include "run/messages.h"
#include "run/program_stack.h"
#include "run/replay.h"
#include "run/state.h"
#include "run/study.h"
#include "run/test_display.h"
#include "run/timeline.h"
#include "run/version.h"

namespace demolib {
namespace {

using detail::R;
using detail::Run;

std::unique_ptr<host::Display> (*g_display_override)() = nullptr;

// The display --display names, else the first of the automatic ones that
// can run here.
std::unique_ptr<host::Display> MakeDisplay(const Run& run, std::string& why) {
  if (g_display_override) return g_display_override();
  constexpr const char* kOtherWays =
      "; run it in a terminal with --display=terminal, or headless with --display=none";
  constexpr const char* kHeadless = "; run it headless with --display=none";
  if (!run.options.display.empty()) {
    const host::Setup setup{run.options, run.name, false};
    auto display = host::FindDisplay(run.options.display)->make(setup, why);
    if (!display && run.options.display == "window") why += kOtherWays;
    if (!display && run.options.display == "terminal") why += kHeadless;
    return display;
  }
  const host::Setup setup{run.options, run.name, true};
  bool terminal_said_why = false;
  for (const host::DisplayEntry& entry : host::Displays()) {
    if (!entry.automatic) continue;
    std::string reason;
    if (auto display = entry.make(setup, reason)) return display;
    if (!reason.empty()) why += (why.empty() ? "" : "; ") + reason;
    if (std::string(entry.name) == "terminal") terminal_said_why = !reason.empty();
  }
  // Not run in a terminal: it may still be the way.
  why += terminal_said_why ? kHeadless : kOtherWays;
  return nullptr;
}

// The WAV file when asked for, and the sound device in real time. Returns
// false with a reason when the file cannot be written.
bool MakeAudio(Run& run, std::string& error) {
  if (!run.options.audio_out.empty()) {
    auto wav = host::MakeWavAudio(run.options.audio_out, error);
    if (!wav) return false;
    run.out.audio.push_back(std::move(wav));
  }
  if (run.real_time && !run.options.mute) {
    std::string why;
    auto device = host::MakeDeviceAudio(host::Setup{run.options, run.name, false}, why);
    if (device)
      run.out.audio.push_back(std::move(device));
    else if (!why.empty())
      detail::Complain(why + "; running silently");
  }
  return true;
}

// Descriptors 0, 1 and 2 that are closed (as some services and cron start
// programs) go to /dev/null, so that no file opened later takes their place
// and receives what is meant for standard output or error.
void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

// Allocation failures outside Allocate (the platform's own strings, shots,
// sound) are the out-of-memory stop too, never an abort.
int OutOfMemory() {
  try {
    RunError(203, "out of memory", 0x0000, 0x0000);
  } catch (const detail::ProgramExit& exit) {
    return exit.code;
  }
}

// The seed and keys of a replay file, up to its last tick: the run ends
// when that tick happens, as the saved run did (if it gets there).
bool UseReplay(Run& run, const std::string& program, std::string& error) {
  Options& options = run.options;
  detail::Replay replay;
  if (!detail::ReadReplay(options.replay, program, replay, error)) return false;
  run.repeats_real_time = replay.real_time;
  options.seed = replay.seed;
  options.keys = std::move(replay.keys);
  if (!options.stop || *options.stop > replay.last) options.stop = replay.last;
  return true;
}

// The time of day in hundredths of a second, as Randomize reads it.
uint32_t TimeOfDaySeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 10;
  return static_cast<uint32_t>(hundredths % (24 * 3600 * 100));
}

int RunOnce(int argc, char** argv, const char* name, void (*body)(), void (*reset)(),
            const ProgramUses& uses);

}  // namespace

namespace detail {
void OverrideDisplay(std::unique_ptr<host::Display> (*make)()) { g_display_override = make; }
}  // namespace detail

int RunProgram(int argc, char** argv, const char* name, void (*body)(), void (*reset)(),
               const ProgramUses& uses) {
  EnsureStandardDescriptors();
  // Past a file size limit a write fails with EFBIG, which the output's own
  // error handling reports (and removes its temporary file for), instead of
  // the signal ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // A pipe whose reader has gone fails the write (EPIPE), which says so.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return RunOnce(argc, argv, name, body, reset, uses);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

namespace {

int RunOnce(int argc, char** argv, const char* name, void (*body)(), void (*reset)(),
            const ProgramUses& uses) {
  detail::ResetRunState(reset);
  detail::ResetCheckpoints(uses.state, uses.state_size);
  Run& run = R();
  run.name = name;
  detail::SetProgramName(name);
  std::string error;
  if (!ParseOptions(argc, argv, run.options, error)) {
    std::cerr << name << ": " << error << "\n"
              << "Try '" << name << " --help' for more information." << std::endl;
    return kExitUsage;
  }
  if (run.options.help) {
    std::cout << HelpText(name, uses);
    return 0;
  }
  if (run.options.version) {
    std::cout << VersionText(name);
    return 0;
  }
  if (!run.options.replay.empty()) {
    if (run.options.seed || !run.options.keys.empty()) {
      std::cerr << name << ": --replay gives the seed and the keys: no --seed or --keys with it\n"
                << "Try '" << name << " --help' for more information." << std::endl;
      return kExitUsage;
    }
    if (!UseReplay(run, name, error)) {
      std::cerr << name << ": " << error << "; nothing run" << std::endl;
      return kExitBadReplay;
    }
  }
  detail::M().heap_limit = run.options.heap_limit;
  // Before any output or device is opened, so that a thread that cannot
  // start or a program stack that cannot be mapped leaves nothing behind,
  // and a signal from here on is a request.
  detail::InstallInterruptHandlers(name);
  detail::PrepareProgramStack();
  detail::g_study_active = false;
  // Said before the display is tried: a terminal that is not there would
  // be the reason otherwise. (The page's "none" is its canvas on the
  // virtual clock, which has the panel.)
#ifndef __EMSCRIPTEN__
  if (run.options.study && (run.options.display == "none" || run.options.display == "terminal")) {
    std::cerr << name
              << ": --study needs a window (or the web page): --display=" << run.options.display
              << " has no study view; use --dump for the moment as JSON\n"
              << "Try '" << name << " --help' for more information." << std::endl;
    return kExitUsage;
  }
#endif
  std::string why;
  run.out.display = MakeDisplay(run, why);
  if (!run.out.display) {
    std::cerr << name << ": " << why << std::endl;
    return kExitNoDisplay;
  }
  if (run.options.study && !run.out.display->StudyView()) {
    std::cerr << name
              << ": --study needs a window (or the web page), and the display chosen "
                 "has no study view; use --dump for the moment as JSON"
              << std::endl;
    return kExitUsage;
  }
  detail::StartStudy();
  run.real_time = run.out.display->RealTime();
  // A run in real time takes its seed from the time of day once, at its
  // start, so that its replay repeats every Randomize.
  if (!run.options.seed && run.real_time) run.options.seed = TimeOfDaySeed();
  run.moment.seed = run.options.seed;
  detail::M().fixed_seed = run.options.seed;
  if (!MakeAudio(run, error) || !detail::StartRecording(error)) {
    std::cerr << name << ": " << error << std::endl;
    return detail::InterruptRequested() ? kExitInterrupted : kExitOutputFailed;
  }
  // Whatever ends the run from here leaves its replay.
  if (!run.options.save_replay.empty()) detail::ArmReplay(run.options.save_replay);
  detail::NoteLog();
  if (run.real_time) {
    detail::StartRealClock();
    run.timeline.speed = run.options.speed;
    if (run.timeline.speed != 1.0) detail::SetClockSpeed(run.timeline.speed);
    detail::UpdateStatus();
    if (run.options.pause_at) {
      // As a seek from the start: on the virtual clock to the tick, paused.
      detail::BeginSeek(*run.options.pause_at);
      run.repeats_real_time = true;
    }
  }

  int code = 0;
  bool from_start = true;  // else from the checkpoint a seek back put back
  for (;;) {
    try {
      if (from_start) {
        // Keys and shots of tick 0 belong to the start, before the program runs.
        detail::HandleTick(0, run.real_time);
        detail::PrepareConsole();
        detail::RunOnProgramStack(body);
      } else {
        detail::ResumeFromCheckpoint();
      }
    } catch (const detail::Rewind& rewind) {
      // A seek back: from the newest checkpoint before the tick sought (else
      // the program from its start), to that tick.
      detail::RestartForSeek(rewind.target, reset);
      from_start = !detail::CheckpointRestored();
      detail::NoteLog();
      continue;
    } catch (const detail::ProgramExit& exit) {
      code = exit.code;
    } catch (const std::bad_alloc&) {
      code = OutOfMemory();
    }
    break;
  }
  try {
    code = detail::EndRun(code);
  } catch (const detail::ProgramExit& exit) {
    code = exit.code;
  }
  detail::SettleInterrupt();
  return code;
}

}  // namespace

}  // namespace demolib
