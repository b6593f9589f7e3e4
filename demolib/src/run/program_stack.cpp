// SPDX-License-Identifier: MIT
// The program's own stack (see program_stack.h): ucontext switches between
// the run's stack and a fixed region, and the copies of its used part.
#include "run/program_stack.h"

#include <algorithm>
#include <cstring>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#define DEMOS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEMOS_ASAN 1
#endif
#endif

#if defined(__EMSCRIPTEN__)

#include <emscripten/fiber.h>

#include <cstdlib>

// The page: Emscripten's fibers, which Asyncify (already there for the
// waits) switches by turning the call stack into data. A copy is the
// fiber's record, that data and the used part of its C stack.
namespace demolib::detail {
namespace {

constexpr size_t kStackSize = size_t{1} << 20;
constexpr size_t kAsyncifySize = size_t{64} << 10;

struct Fiber {
  uint8_t* c_stack = nullptr;  // taken once, so its addresses never change
  uint8_t* program_data = nullptr;
  uint8_t* run_data = nullptr;
  emscripten_fiber_t program{}, run{};
  void (*body)() = nullptr;
  std::exception_ptr thrown;
  bool on = false;
  StackImage* capture = nullptr;
  bool done = false;
};

Fiber& F() {
  static Fiber fiber;
  return fiber;
}

void Entry(void*) {
  Fiber& f = F();
  try {
    f.body();
  } catch (...) {
    f.thrown = std::current_exception();
  }
  f.done = true;
  emscripten_fiber_swap(&f.program, &f.run);
  std::abort();
}

void Drive() {
  Fiber& f = F();
  f.on = true;
  for (;;) {
    emscripten_fiber_init_from_current_context(&f.run, f.run_data, kAsyncifySize);
    emscripten_fiber_swap(&f.run, &f.program);
    if (f.done) break;
    StackImage& image = *f.capture;
    f.capture = nullptr;
    const auto* data_end = static_cast<const uint8_t*>(f.program.asyncify_data.stack_ptr);
    image.context.resize(sizeof f.program);
    std::memcpy(image.context.data(), &f.program, sizeof f.program);
    image.context.insert(image.context.end(), static_cast<const uint8_t*>(f.program_data),
                         data_end);
    image.low = reinterpret_cast<uintptr_t>(f.program.stack_ptr);
    const uint8_t* top = f.c_stack + kStackSize;
    image.bytes.assign(reinterpret_cast<const uint8_t*>(image.low), top);
  }
  f.on = false;
  f.done = false;
  if (f.thrown) {
    std::exception_ptr thrown = std::move(f.thrown);
    f.thrown = nullptr;
    std::rethrow_exception(thrown);
  }
}

}  // namespace

bool ProgramStackCaptures() { return true; }

void PrepareProgramStack() {
  Fiber& f = F();
  if (f.c_stack && f.program_data && f.run_data) return;
  if (!f.c_stack) f.c_stack = static_cast<uint8_t*>(std::aligned_alloc(16, kStackSize));
  if (!f.program_data) f.program_data = static_cast<uint8_t*>(std::malloc(kAsyncifySize));
  if (!f.run_data) f.run_data = static_cast<uint8_t*>(std::malloc(kAsyncifySize));
  if (!f.c_stack || !f.program_data || !f.run_data) throw std::bad_alloc();
}

void RunOnProgramStack(void (*body)()) {
  Fiber& f = F();
  PrepareProgramStack();
  f.body = body;
  emscripten_fiber_init(&f.program, Entry, nullptr, f.c_stack, kStackSize, f.program_data,
                        kAsyncifySize);
  Drive();
}

bool OnProgramStack() { return F().on; }

void CaptureProgramStack(StackImage& image) {
  Fiber& f = F();
  f.capture = &image;
  emscripten_fiber_swap(&f.program, &f.run);
}

void ResumeProgramStack(const StackImage& image) {
  Fiber& f = F();
  std::memcpy(&f.program, image.context.data(), sizeof f.program);
  std::memcpy(f.program_data, image.context.data() + sizeof f.program,
              image.context.size() - sizeof f.program);
  std::memcpy(reinterpret_cast<uint8_t*>(image.low), image.bytes.data(), image.bytes.size());
  Drive();
}

}  // namespace demolib::detail

#else

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>

#if DEMOS_ASAN
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace demolib::detail {
namespace {

// Far more than the programs use (a few kilobytes): only the pages touched
// take memory.
constexpr size_t kStackSize = size_t{8} << 20;
// What lies below the deepest frame and is copied too: the switch's own
// return address, and the red zone below the stack pointer.
constexpr size_t kBelowFrame = 1024;

struct Fiber {
  uint8_t* low = nullptr;  // the usable region, above a guard page
  size_t size = 0;
  ucontext_t program{}, run{};
  void (*body)() = nullptr;
  std::exception_ptr thrown;
  bool on = false;                   // the program's stack is in use
  StackImage* capture = nullptr;     // a capture asked for by the program
  bool done = false;                 // the body has returned or thrown
#if DEMOS_ASAN
  const void* run_bottom = nullptr;  // the run's stack, for the sanitizer
  size_t run_size = 0;
#endif
};

Fiber& F() {
  static Fiber fiber;
  return fiber;
}

void MapStack() {
  Fiber& f = F();
  if (f.low) return;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* region = mmap(nullptr, kStackSize + page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  // A guard page below, so that a runaway recursion faults instead of
  // writing over other memory.
  mprotect(region, page, PROT_NONE);
  f.low = static_cast<uint8_t*>(region) + page;
  f.size = kStackSize;
}

// The C library's own switch. The address sanitizer's stand-in warns on
// standard error at its first use (which the runs' own lines must not
// share) and clears less than the switches below tell it.
int Swap(ucontext_t* from, const ucontext_t* to) {
#if DEMOS_ASAN
  using SwapFunction = int (*)(ucontext_t*, const ucontext_t*);
  static const SwapFunction libc_swap = [] {
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* found = libc ? dlsym(libc, "swapcontext") : nullptr;
    return found ? reinterpret_cast<SwapFunction>(found) : &swapcontext;
  }();
  return libc_swap(from, to);
#else
  return swapcontext(from, to);
#endif
}

// The switches, told to the address sanitizer so that it knows which stack
// is in use. dying: the program's stack is left for good.
void ToProgram() {
  Fiber& f = F();
#if DEMOS_ASAN
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, f.low, f.size);
#endif
  Swap(&f.run, &f.program);
#if DEMOS_ASAN
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
}

void ToRun(bool dying) {
  Fiber& f = F();
#if DEMOS_ASAN
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(dying ? nullptr : &fake, f.run_bottom, f.run_size);
#else
  (void)dying;
#endif
  Swap(&f.program, &f.run);
#if DEMOS_ASAN
  __sanitizer_finish_switch_fiber(fake, &f.run_bottom, &f.run_size);
#endif
}

void Entry() {
  Fiber& f = F();
#if DEMOS_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &f.run_bottom, &f.run_size);
#endif
  // Nothing thrown crosses to the run's stack: it is caught here, where the
  // program's frames end, and thrown again there.
  try {
    f.body();
  } catch (...) {
    f.thrown = std::current_exception();
  }
  f.done = true;
  ToRun(true);
  std::abort();  // never resumed after it ended
}

// Copies that the address sanitizer does not check: a stack holds the
// poisoned gaps between its frames' variables.
#if DEMOS_ASAN
__attribute__((no_sanitize("address"))) void CopyStack(uint8_t* to, const uint8_t* from, size_t n) {
  volatile uint8_t* t = to;
  for (size_t i = 0; i < n; ++i) t[i] = from[i];
}
#else
void CopyStack(uint8_t* to, const uint8_t* from, size_t n) { std::memcpy(to, from, n); }
#endif

// Runs the program's stack until the body ends, serving its captures.
void Drive() {
  Fiber& f = F();
  f.on = true;
  for (;;) {
    ToProgram();
    if (f.done) break;
    // A capture: the program stands still in CaptureProgramStack.
    StackImage& image = *f.capture;
    f.capture = nullptr;
#if defined(__x86_64__)
    // The stack pointer the switch saved, below every live frame.
    image.low = std::min(
        image.low, static_cast<uintptr_t>(f.program.uc_mcontext.gregs[REG_RSP]) - kBelowFrame);
    image.low = std::max(image.low & ~uintptr_t{15}, reinterpret_cast<uintptr_t>(f.low));
#endif
    const uint8_t* top = f.low + f.size;
    image.context.resize(sizeof f.program);
    std::memcpy(image.context.data(), &f.program, sizeof f.program);
    image.bytes.resize(static_cast<size_t>(top - reinterpret_cast<const uint8_t*>(image.low)));
    CopyStack(image.bytes.data(), reinterpret_cast<const uint8_t*>(image.low), image.bytes.size());
  }
  f.on = false;
  f.done = false;
  if (f.thrown) {
    std::exception_ptr thrown = std::move(f.thrown);
    f.thrown = nullptr;
    std::rethrow_exception(thrown);
  }
}

}  // namespace

bool ProgramStackCaptures() {
#if DEMOS_ASAN
  // With fake stacks (detect_stack_use_after_return) frames live elsewhere.
  if (__asan_get_current_fake_stack()) return false;
#endif
  return true;
}

void PrepareProgramStack() { MapStack(); }

void RunOnProgramStack(void (*body)()) {
  MapStack();
  Fiber& f = F();
#if DEMOS_ASAN
  // The last program's frames were left, not unwound: their poison stays.
  __asan_unpoison_memory_region(f.low, f.size);
#endif
  f.body = body;
  getcontext(&f.program);
  f.program.uc_stack.ss_sp = f.low;
  f.program.uc_stack.ss_size = f.size;
  f.program.uc_link = nullptr;
  makecontext(&f.program, Entry, 0);
  Drive();
}

bool OnProgramStack() { return F().on; }

void CaptureProgramStack(StackImage& image) {
  Fiber& f = F();
  // Below this frame, and the switch's frames below it (refined from the
  // saved stack pointer where the registers are known).
  uint8_t here = 0;
  auto low = reinterpret_cast<uintptr_t>(&here) - 4 * kBelowFrame;
  low &= ~uintptr_t{15};
  if (low < reinterpret_cast<uintptr_t>(f.low)) low = reinterpret_cast<uintptr_t>(f.low);
  image.low = low;
  f.capture = &image;
  ToRun(false);
}

void ResumeProgramStack(const StackImage& image) {
  Fiber& f = F();
  CopyStack(reinterpret_cast<uint8_t*>(image.low), image.bytes.data(), image.bytes.size());
#if DEMOS_ASAN
  // The shadow still tells the frames that stood there before.
  __asan_unpoison_memory_region(f.low, f.size);
#endif
  std::memcpy(&f.program, image.context.data(), sizeof f.program);
  Drive();
}

}  // namespace demolib::detail

#endif
