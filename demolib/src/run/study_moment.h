// SPDX-License-Identifier: MIT
// One moment of a run as the study view and --dump show it: the picture,
// the registers by name, the program's own state, the speaker and the key
// queue at a tick, and what that tick changed against the one before.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hardware/picture.h"

namespace demolib::host {

struct StudyRegister {
  const char* group;  // "sequencer", "crtc", "graphics", "dac", "status"
  const char* name;   // "map_mask", "index_05h"
  int value = 0;
  bool changed = false;  // since the tick before (when known)
};

struct StudyField {
  std::string name;
  int64_t value = 0;
  bool flag = false;  // a true/false value
  bool changed = false;
};

struct StudyMoment {
  int64_t tick = -1;
  uint8_t mode = 3;         // the BIOS mode number last set
  std::string mode_words;   // "320x200, 256 colours", "80x50 blocks, 256 colours", "80x25 text"
  detail::Picture picture;  // the pixels and palette as a shot of the tick has them
  std::vector<StudyRegister> registers;
  std::vector<StudyField> program;
  uint16_t tone_hz = 0;           // 0: the speaker is off
  std::vector<std::string> keys;  // waiting in the queue, as --keys names them
  // Compared with the tick before: false when that tick was not seen (the
  // first tick, or the view turned on while paused).
  bool has_previous = false;
  std::array<bool, 256> colour_changed{};
  int last_changed_colour = -1;  // the highest index changed, or -1
  std::vector<uint8_t> written;  // 320x200: 1 where the tick changed the pixel
  int pixels_written = 0;
  // The timeline where the moment was taken, for the view: "running",
  // "paused", "seeking" and the speed.
  std::string timeline;
  // The dump's JSON of this moment (what --dump would write), for a
  // display that offers it as a file (the page's "Download state"); empty
  // unless the display asks for it (Display::StudyJson).
  std::string json;
};

}  // namespace demolib::host
