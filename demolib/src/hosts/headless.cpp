// SPDX-License-Identifier: MIT
// The headless display: no window, no sound device, the virtual clock.
#include "run/host.h"

namespace demolib::host {
namespace {

class HeadlessDisplay final : public Display {
 public:
  bool RealTime() const override { return false; }
  void Show(const Picture&, int64_t) override {}
};

}  // namespace

std::unique_ptr<Display> MakeHeadlessDisplay(const Setup&, std::string&) {
  return std::make_unique<HeadlessDisplay>();
}

}  // namespace demolib::host
