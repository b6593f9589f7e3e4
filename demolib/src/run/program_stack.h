// SPDX-License-Identifier: MIT
// The program's own stack: the program's body runs on a region mapped once
// per process, so that its frames always stand at the same addresses and a
// copy of the used part, put back later, continues the program from where
// it was copied (run/checkpoint.h). Natively a ucontext switch; in the web
// page one of Emscripten's fibers, which Asyncify switches.
#pragma once
#include <cstdint>
#include <vector>

namespace demolib::detail {

// A copy of the program's stack as it stood at a capture: the saved
// registers and the bytes from below the deepest frame to the top.
struct StackImage {
  std::vector<uint8_t> context;
  std::vector<uint8_t> bytes;
  uintptr_t low = 0;  // the address bytes[0] came from
};

// Whether captures work in this process (not under a sanitizer's fake
// stacks, which keep frames elsewhere).
bool ProgramStackCaptures();

// Maps the program's stack (once per process; throws std::bad_alloc when
// it cannot): called before any output is opened, so that a run without
// room for it leaves nothing behind.
void PrepareProgramStack();

// Runs body on the program's stack and returns when it returns or throws;
// what it throws is thrown again here, on the caller's stack, so that no
// exception crosses from one stack to the other.
void RunOnProgramStack(void (*body)());

// Whether the caller is on the program's stack.
bool OnProgramStack();

// On the program's stack: copies it into image, and the program goes on.
// When the image is resumed later, this returns a second time.
void CaptureProgramStack(StackImage& image);

// Off the program's stack: puts the image back and runs the program on from
// its capture until it returns or throws, as RunOnProgramStack does.
void ResumeProgramStack(const StackImage& image);

}  // namespace demolib::detail
