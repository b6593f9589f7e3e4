// SPDX-License-Identifier: MIT
// The displays of the web build: the page's canvas, in real time or on the
// virtual clock.
#include "hosts/web/web_host.h"

namespace demolib::host {
namespace {

constexpr DisplayEntry kDisplays[] = {
    {"web", MakeWebDisplay, true},
    {"none", MakeWebVirtualDisplay, false},
};

}  // namespace

std::span<const DisplayEntry> Displays() { return kDisplays; }

}  // namespace demolib::host
