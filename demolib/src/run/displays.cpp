// The displays by name: one table for --display and the automatic choice.
#include <iterator>

#include "run/host.h"

namespace demolib::host {
namespace {

constexpr DisplayEntry kDisplays[] = {
    {"window", MakeWindowDisplay, true},
    {"terminal", MakeTerminalDisplay, true},
    {"none", MakeHeadlessDisplay, false},
};

}  // namespace

std::span<const DisplayEntry> Displays() { return kDisplays; }

const DisplayEntry* FindDisplay(const std::string& name) {
  for (const DisplayEntry& entry : kDisplays)
    if (name == entry.name) return &entry;
  return nullptr;
}

}  // namespace demolib::host
