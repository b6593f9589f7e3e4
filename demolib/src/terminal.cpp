// The terminal display. Not built yet.
#include "host.h"

namespace demolib::host {

std::unique_ptr<Display> MakeTerminalDisplay(const Options&, std::string& why) {
  why = "no terminal display in this build";
  return nullptr;
}

}  // namespace demolib::host
