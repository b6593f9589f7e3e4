// SPDX-License-Identifier: MIT
// The format of the sound file: what MakeWavAudio opens it with.
#pragma once
#include <sndfile.h>

#include <cstddef>
#include <cstdint>

namespace demolib::host {

// 48 kHz, mono, 16-bit PCM, as RF64 so that no size can wrap.
SF_INFO WavInfo();
// Set on a file just opened for writing: at its close it becomes a plain
// WAV when the data fits one. False when the library cannot.
bool KeepWavUnlessLarge(SNDFILE* sound);
// The first bytes of a closed file: a plain WAV's format chunk in the
// extensible form (as the RF64 writer leaves it) becomes the plain PCM one
// (format tag 1), which every reader takes; the bytes it frees become a
// JUNK chunk, so nothing after it moves. False when there is nothing to
// change (an RF64 file, or a plain one already).
bool MakePlainPcm(uint8_t* head, size_t size);

}  // namespace demolib::host
