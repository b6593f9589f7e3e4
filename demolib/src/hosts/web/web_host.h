// SPDX-License-Identifier: MIT
// The web page as a host: a display on the page's canvas, the speaker
// through Web Audio and keys from the page. Its real clock (web_clock.cpp)
// is the browser's performance.now(), sleeping by giving the browser its turn.
#pragma once
#include <memory>
#include <string>

#include "run/host.h"

namespace demolib::host {

// The canvas in real time ("web", the automatic choice), and on the virtual
// clock ("none"), where the canvas shows the picture at the stop or the end.
std::unique_ptr<Display> MakeWebDisplay(const Setup& setup, std::string& why);
std::unique_ptr<Display> MakeWebVirtualDisplay(const Setup& setup, std::string& why);

// The time now on the run's clock's scale. Within a slice the run's clock
// reads the deadline it last slept to, up to a frame behind this.
detail::Time WebWallNow();

}  // namespace demolib::host
