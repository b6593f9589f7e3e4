// SPDX-License-Identifier: MIT
// Fuzz target: the replay reader. A file either is refused with a reason
// or gives a log that keeps the reader's rules (keys in tick order, none
// after the last tick, no capture key); the file written from that log
// reads back as the same log, and is written again as the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/replay.h"

namespace {

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

// The same key as the program reads it: a key with a character is that
// character only.
bool SameKey(const demolib::ScheduledKey& a, const demolib::ScheduledKey& b) {
  if (a.tick != b.tick || a.ctrl_break != b.ctrl_break || a.capture != b.capture) return false;
  if (a.ctrl_break) return true;
  return (a.word & 0xFF) ? (a.word & 0xFF) == (b.word & 0xFF) : a.word == b.word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  using demolib::detail::Replay;
  Replay first;
  std::string error;
  if (!demolib::detail::ParseReplay(text, "pointcloud", first, error)) {
    Expect(!error.empty(), "a refusal gives its reason");
    return 0;
  }
  Expect(first.program == "pointcloud", "the program is the one asked for");
  for (size_t i = 0; i < first.keys.size(); ++i) {
    Expect(i == 0 || first.keys[i - 1].tick <= first.keys[i].tick, "keys in tick order");
    Expect(first.keys[i].tick <= first.last, "no key after the last tick");
    Expect(first.keys[i].capture == demolib::CaptureKey::NoCapture, "no capture key");
  }
  const std::string written = demolib::detail::FormatReplay(first);
  Replay second;
  Expect(demolib::detail::ParseReplay(written, "pointcloud", second, error),
         "a written replay reads back");
  Expect(second.seed == first.seed && second.real_time == first.real_time &&
             second.last == first.last && second.keys.size() == first.keys.size(),
         "the written replay has the same seed, clock, last tick and key count");
  for (size_t i = 0; i < first.keys.size(); ++i)
    Expect(SameKey(first.keys[i], second.keys[i]), "the written replay has the same keys");
  Expect(demolib::detail::FormatReplay(second) == written, "written again, the same text");
  return 0;
}
