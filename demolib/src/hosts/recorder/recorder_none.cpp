// SPDX-License-Identifier: MIT
// The recorder of the web page's build, which has no files to record to:
// every recording is refused with the reason.
#include "run/recording.h"

namespace demolib::recorder {

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, detail::Time, bool,
                                         std::string& error, bool) {
  error = "cannot record to " + path + ": " + (FormatOf(path) ? Missing() : "unknown kind of file");
  return nullptr;
}

bool Recorder::Available() { return false; }
bool Recorder::HasPlugin() { return false; }

std::string Recorder::Missing() {
  return "this build has no recorder (it was built without FFmpeg)";
}

}  // namespace demolib::recorder
