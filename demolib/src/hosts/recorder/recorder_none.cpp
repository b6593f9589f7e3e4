// The recorder where FFmpeg's libraries are not there (the web page's
// build): every recording is refused with the reason.
#include "run/recording.h"

namespace demolib::recorder {

class Recorder::Impl {
 public:
  std::string path;
};

std::optional<Format> FormatOf(const std::string&) { return std::nullopt; }
bool HasPictures(Format) { return false; }
FrameSize FrameSizeOf(Format) { return {0, 0}; }

Recorder::Recorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recorder::~Recorder() = default;

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, detail::Time, bool,
                                         std::string& error) {
  error = "cannot record to " + path + ": recordings are not available in this build";
  return nullptr;
}

void Recorder::Frame(const detail::Picture&, int64_t) {}
void Recorder::Tone(detail::Time, uint16_t) {}
void Recorder::Stop(detail::Time, const detail::Picture*) {}
bool Recorder::Done() const { return true; }
bool Recorder::Wait(std::string& message) {
  message.clear();
  return true;
}
const std::string& Recorder::Path() const { return impl_->path; }

}  // namespace demolib::recorder
