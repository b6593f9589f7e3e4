// SPDX-License-Identifier: MIT
// The format of the sound file: what MakeWavAudio opens it with.
#pragma once
#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace demolib::host {

// 48 kHz, mono, 16-bit PCM, as RF64 so that no size can wrap.
SF_INFO WavInfo();
// Set on a file just opened for writing: at its close it becomes a plain
// WAV when the data fits one. False when the library cannot.
bool KeepWavUnlessLarge(SNDFILE* sound);
// A writer of that format on fd, the file path's (the descriptor stays the
// caller's: the file is renamed into place after the close), set to become
// a plain WAV when it can. Null with the one-line reason in why.
SNDFILE* OpenWavWriter(int fd, const std::string& path, std::string& why);
// Writes n samples; false with the reason in why (the writer is then
// useless: close it).
bool WriteWavSamples(SNDFILE* sound, const int16_t* samples, size_t n, const std::string& path,
                     std::string& why);
// After the writer's close, the file's header on fd in the form every
// reader takes (MakePlainPcm). False with the reason in why.
bool PlainWavHeader(int fd, const std::string& path, std::string& why);
// The first bytes of a closed file: a plain WAV's format chunk in the
// extensible form (as the RF64 writer leaves it) becomes the plain PCM one
// (format tag 1), which every reader takes; the bytes it frees become a
// JUNK chunk, so nothing after it moves. False when there is nothing to
// change (an RF64 file, or a plain one already).
bool MakePlainPcm(uint8_t* head, size_t size);
// The first bytes of a file the RF64 writer is still writing, through its
// data chunk's header, set for a file of file_size bytes: file_size is
// rounded down to whole samples, the sizes are written in, and the header
// becomes a plain WAV's when the data fits one, else an RF64 one's. Returns
// where the data starts, 0 when head holds no such header. Allocates
// nothing and calls nothing: the emergency rescue of a file cut short.
size_t SizeWavHeader(uint8_t* head, size_t size, uint64_t& file_size);
// The header of a WAV written to a pipe, which cannot be gone back to: the
// sizes are the largest there are, as streaming writers leave them.
constexpr size_t kStreamHeaderSize = 44;
void StreamWavHeader(uint8_t (&head)[kStreamHeaderSize]);

}  // namespace demolib::host
