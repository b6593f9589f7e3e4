// Speaker output: the sound device and WAV files. Not built yet.
#include "host.h"

namespace demolib::host {

std::unique_ptr<Audio> MakeDeviceAudio(const Options&, std::string& why) {
  why.clear();
  return nullptr;
}

std::unique_ptr<Audio> MakeWavAudio(const std::string& path, std::string& why) {
  why = "cannot write " + path + ": sound files are not supported yet";
  return nullptr;
}

}  // namespace demolib::host
