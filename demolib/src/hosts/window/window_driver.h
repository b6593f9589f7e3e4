// SPDX-License-Identifier: MIT
// The window's driver policy (window_driver.cpp): the video drivers SDL may
// use, the reasons given when no window can open, and the presentation
// path the machine's GPU calls for.
#pragma once
#include <sys/types.h>

#include <string>

namespace demolib::host {

// Why an automatic choice of display should look past the window before
// SDL starts (no desktop in the environment, a driver that shows nothing);
// empty when a window may open.
std::string NoDesktop(bool automatic);
// SDL's video drivers that show nothing to anyone: a window there is no
// display, so the automatic choice looks further.
bool ShowsNothing(const char* driver);
// Why the video subsystem did not start, in the words of the desktop's own
// tools where they have them.
std::string InitFailure();
// The hints SDL's video takes before it starts: the drivers, no signal
// handlers of its own, no vsync (the retrace clock paces presentation).
void SetVideoHints();

// Whether SDL's renderer has a real GPU behind it, asked in a child process
// while this one opens its window.
struct GpuProbe {
  pid_t child = -1;
  int fd = -1;
};
// "framebuffer" or "renderer" when the choice is already made (forced, or
// no render node); empty when probe was started and decides.
std::string ChoosePath(GpuProbe& probe);
GpuProbe StartGpuProbe();
// Waits for the probe: whether it found a GPU, and what it saw.
bool FinishGpuProbe(GpuProbe& probe, std::string& description);

}  // namespace demolib::host
