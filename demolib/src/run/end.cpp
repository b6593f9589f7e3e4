// SPDX-License-Identifier: MIT
// The end of a run: the exit, the run-time error stop, and the last steps
// (end shots, the sound's end, the end screen).
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>

#include "demolib/runtime.h"
#include "run/capture.h"
#include "run/interrupt.h"
#include "run/messages.h"
#include "run/replay.h"
#include "run/state.h"
#include "run/study.h"
#include "run/timeline.h"

namespace demolib {
namespace detail {
namespace {

// A display that holds the end screen keeps it up after a program that did
// not end on a key read, as the monitor kept it: until a key (a new one), a
// Ctrl-Break or a close. An interruption then ends the run with 255.
int HoldEndScreen(int code) {
  Run& run = R();
  if (!run.out.display->HoldsEndScreen()) return code;
  const Keyboard& keyboard = M().keyboard;
  if (code != kExitInterrupted && code != kExitDisplayLost && !run.moment.last_call_was_key_read) {
    const size_t queued = keyboard.queue.size();
    while (!InterruptRequested() && keyboard.queue.size() <= queued && !keyboard.break_noted)
      AdvanceTo((run.moment.tick + 1) * kUnitsPerTick);
  }
  if (!InterruptRequested()) return code;
  const int requested = RequestedExit();
  if (requested == kExitDisplayLost) TellDisplayLost();
  return requested;
}

}  // namespace

// An allocation that fails in one of the last steps is the out-of-memory
// stop; the steps after it still run, so that every output is finished or
// removed and the display ends as usual.
template <typename Step>
void Guarded(bool& out_of_memory, Step step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
}

int EndRun(int code) {
  Run& run = R();
  run.exiting = true;
  // A held end screen stands on the program's last tick, paused or not.
  run.timeline.end_tick = run.moment.tick;
  // A seek the program ended on the way arrives at once, at its end screen.
  if (Seeking()) run.timeline.seek_target = run.moment.tick + 1;
  bool out_of_memory = false;
  // The replay ends where the program did (keys that dismiss a held end
  // screen are not the program's).
  Guarded(out_of_memory, [&] {
    if (run.options.save_replay.empty()) return;
    // A run cut short (by --stop, a close, a signal) ended when its last
    // tick happened, and so does its replay; one the program ended never
    // reached the next.
    const bool cut = run.stopped || InterruptRequested();
    const int64_t last = cut ? run.moment.tick : run.moment.tick + 1;
    const Replay replay{run.name, run.moment.seed, run.log.keys, last,
                        run.real_time || run.repeats_real_time};
    std::string error;
    // Written here, the file needs no emergency any more.
    DisarmReplay();
    if (!WriteReplay(run.options.save_replay, replay, error)) {
      Complain(error);
      run.out.failed = true;
    }
  });
  Guarded(out_of_memory, [&] {
    for (ShotRequest& shot : run.options.shots)
      if (shot.at_end && !shot.taken) TakeShot(shot);
  });
  Guarded(out_of_memory, [&] { EndDumps(); });
  // A shot the run never reached is an output that could not be written.
  Guarded(out_of_memory, [&] {
    for (const ShotRequest& shot : run.options.shots)
      if (!shot.taken) {
        run.out.failed = true;
        Complain("no shot written to " + shot.file + ": the run ended at tick " +
                 std::to_string(run.moment.tick) + ", before tick " + std::to_string(shot.tick));
      }
  });
  const Time end = Now();
  for (auto& audio : run.out.audio)
    Guarded(out_of_memory, [&] {
      if (!audio->Finish(SinkTime(*audio, end))) run.out.failed = true;
    });
  Guarded(out_of_memory, [&] {
    if (!run.error.empty()) run.out.display->ShowError(run.error);
    code = HoldEndScreen(code);
  });
  // The recordings end with the final screen, as a shot at the end shows it.
  Guarded(out_of_memory, [&] {
    if (!EndCaptures(ShownTime(Now()), ScanOut(), out_of_memory)) run.out.failed = true;
  });
  if (out_of_memory) {
    DiscardCaptures();  // what is left of them is removed
    // An encoder that ran out of memory is the out-of-memory stop, as the
    // run's own allocations are (said once: a run that stopped so already
    // ended with 203).
    if (code == 0 || code == kExitOutputFailed) {
      try {
        RunError(203, "out of memory", 0x0000, 0x0000);
      } catch (const ProgramExit& exit) {
        code = exit.code;
      } catch (const std::bad_alloc&) {
        code = 203;
      }
    }
  }
  // A run whose output is missing did not succeed, whatever the program did.
  if (run.out.failed && code == 0) code = kExitOutputFailed;
  run.out.display->End(ScanOut(), code);
  run.out.audio.clear();
  run.out.recorders.clear();
  run.out.display.reset();
  return code;
}

}  // namespace detail

void ExitProgram(uint8_t code) { throw detail::ProgramExit{code}; }

void RunError(uint8_t code, const std::string& cause, uint16_t segment, uint16_t offset) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.", code, segment, offset);
  detail::Complain(cause);
  std::cerr << line << std::endl;
  detail::R().error = cause;
  // The report goes through the console too, as the DOS run-time library
  // wrote it to the screen; it must not act on a pending break.
  detail::ConsoleWriteRaw(line);
  detail::ConsoleWriteRaw("\r\n");
  ExitProgram(code);
}

}  // namespace demolib
