// SPDX-License-Identifier: MIT
// Reading a sound file back for the tests.
#pragma once
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace audio_test {

// Reads a whole sound file through libsndfile into interleaved 16-bit samples, with ok set only
// when every sample was read.
struct Wav {
  bool ok = false;
  int rate = 0, channels = 0, format = 0;
  std::vector<int16_t> samples;
};

inline Wav ReadWav(const std::filesystem::path& path) {
  Wav wav;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return wav;
  wav.rate = info.samplerate;
  wav.channels = info.channels;
  wav.format = info.format;
  // A frame holds one sample for each channel, so 100 stereo frames need room for 200 samples.
  wav.samples.resize(static_cast<size_t>(info.frames * info.channels));
  wav.ok = sf_read_short(file, wav.samples.data(), static_cast<sf_count_t>(wav.samples.size())) ==
           static_cast<sf_count_t>(wav.samples.size());
  sf_close(file);
  return wav;
}

}  // namespace audio_test
