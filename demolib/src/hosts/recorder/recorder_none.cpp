// SPDX-License-Identifier: MIT
// The recorder where FFmpeg's libraries are not there (the web page's
// build, and a native one configured with -DDEMOS_RECORDER=OFF): every
// recording is refused with the reason.
#include "run/recording.h"

namespace demolib::recorder {

class Recorder::Impl {
 public:
  std::string path;
};

Recorder::Recorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recorder::~Recorder() = default;

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, detail::Time, bool,
                                         std::string& error, bool) {
  error = "cannot record to " + path + ": " +
          (FormatOf(path) ? "this build has no recorder (it was built without FFmpeg)"
                          : "unknown kind of file");
  return nullptr;
}

bool Recorder::Available() { return false; }

void Recorder::Frame(const detail::Picture&, int64_t) {}
void Recorder::Tone(detail::Time, uint16_t) {}
void Recorder::Reach(detail::Time) {}
void Recorder::Stop(detail::Time, const detail::Picture*) {}
void Recorder::DropBacklog() {}
bool Recorder::Done() const { return true; }
Result Recorder::Wait() { return {}; }
const std::string& Recorder::Path() const { return impl_->path; }

}  // namespace demolib::recorder
