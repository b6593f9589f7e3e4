// SPDX-License-Identifier: MIT
// The WAV recordings every program makes itself (recorder_wav.cpp).
#pragma once
#include <memory>
#include <string>

#include "run/recording.h"

namespace demolib::recorder {

// A recording of the speaker from start on into path (a .wav); nullptr with
// the reason in error.
std::unique_ptr<Recorder::Impl> OpenWav(const std::string& path, detail::Time start, bool reserved,
                                        std::string& error);

}  // namespace demolib::recorder
