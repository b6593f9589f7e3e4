// SPDX-License-Identifier: MIT
// Captures: --record for the whole run, and the capture keys (a screenshot,
// a sound recording, a video recording) writing into the capture folder.
#pragma once
#include <string>
#include <vector>

#include "hardware/picture.h"
#include "hardware/time.h"
#include "run/options.h"

namespace demolib::detail {

// The pictures folder of the XDG user-dirs: $XDG_PICTURES_DIR when it is
// absolute, else what ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs names
// ($HOME expanded); "" when neither names one, or it is the home folder
// (which switches it off).
std::string PicturesDir();

// The capture folder: --capture-dir, else the pictures folder's vgademos
// folder, else $XDG_DATA_HOME/vgademos/captures (by default
// ~/.local/share/vgademos/captures).
std::string CaptureDir(const Options& options);

// A new file in dir named program-YYYYMMDD-NNN followed by each of the
// suffixes (one name per suffix, all with the same NNN), created empty and
// exclusively, so that nothing is ever overwritten. Returns false with the
// reason when the folder cannot be made or written.
bool ReserveCaptureNames(const std::string& dir, const std::string& program,
                         const std::vector<std::string>& suffixes, std::vector<std::string>& names,
                         std::string& error);

// Starts --record, if given; false with the reason when it cannot be
// written.
bool StartRecording(std::string& error);
// A capture key, between ticks: at tick, with the picture of that tick.
// before_show: the tick's picture has not been handed out yet (a scripted
// key), so a video starts with it; otherwise with the next tick.
void CaptureKeyPressed(CaptureKey key, const Picture& picture, int64_t tick, bool before_show);
// Whether a recording runs (--record or a capture key's).
bool Recording();
// Announces the recordings that have finished since the last call.
void AnnounceFinishedCaptures();
// Stops every recording at the run's end (final: the picture then) and
// waits for the files; false when one of them could not be written.
// out_of_memory: an encoder ran out of memory.
bool EndCaptures(Time end, const Picture& final, bool& out_of_memory);
// Ends every recording at once without finishing it: nothing of them is
// left. Allocates nothing.
void DiscardCaptures();

}  // namespace demolib::detail
