// SPDX-License-Identifier: MIT
// Program start, exit and the run-time error stop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace demolib {

// What a program uses of the platform beyond the screen, the keyboard and
// the speaker, so that its --help lists only the options and exit codes
// that apply to it. Every program accepts every option.
struct ProgramUses {
  bool files = false;        // text files: the open and read errors
  bool random = false;       // the random generator: --seed
  bool heap = false;         // Allocate: --heap-limit
  bool break_check = false;  // keeps the break check on: Ctrl-Break ends it, 255
  // The program's state record (what reset sets back), which the timeline's
  // checkpoints copy whole so that a step back need not run the program
  // again from its start. None: every step back does.
  void* state = nullptr;
  size_t state_size = 0;
};

// Runs a program on the platform: parses the shared command line, prepares
// the console, calls body, and returns the exit code for main(). Every run
// starts on a fresh machine; reset, when given, sets the program's own
// state back to its start first.
int RunProgram(int argc, char** argv, const char* name, void (*body)(), void (*reset)() = nullptr,
               const ProgramUses& uses = {});

// Ends the program with the exit code; the display mode stays.
[[noreturn]] void ExitProgram(uint8_t code);

// The run-time error stop: a line telling the cause, then
// "Runtime error NNN at SSSS:OOOO." on standard error and the console,
// and exit with the code.
[[noreturn]] void RunError(uint8_t code, const std::string& cause, uint16_t segment,
                           uint16_t offset);

}  // namespace demolib
