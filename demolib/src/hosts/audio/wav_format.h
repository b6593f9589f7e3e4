// The format of the sound file: what MakeWavAudio opens it with.
#pragma once
#include <sndfile.h>

namespace demolib::host {

// 48 kHz, mono, 16-bit PCM, as RF64 so that no size can wrap.
SF_INFO WavInfo();
// Set on a file just opened for writing: at its close it becomes a plain
// WAV when the data fits one. False when the library cannot.
bool KeepWavUnlessLarge(SNDFILE* sound);

}  // namespace demolib::host
