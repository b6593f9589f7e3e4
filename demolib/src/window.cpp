// The window display (SDL2). Not built yet.
#include "host.h"

namespace demolib::host {

std::unique_ptr<Display> MakeWindowDisplay(const Options&, std::string& why) {
  why = "no window display in this build";
  return nullptr;
}

}  // namespace demolib::host
