// SPDX-License-Identifier: MIT
// Fuzz target: the command line. The input is split at NUL bytes into
// arguments. A parse either fails with a message or gives options that keep
// the rules every later step relies on; a key list it accepts reads back
// the same from its own items.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/options.h"

namespace {

// Aborting, unlike returning an error, makes the fuzzer count the input as a crash and keep it;
// unlike assert, it also works with NDEBUG defined.
void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

// Only s is lowered, so suffix must be given in lower case: "A.PNG" ends with ".png". The size
// check keeps the unsigned subtraction below from wrapping.
bool EndsWithIgnoringCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first entry stands for the program name, so input bytes start at argument 1.
  std::vector<std::string> args{"fuzz"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    // Empty pieces count: "a", NUL, NUL, "b" gives "a", "" and "b".
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // The last piece has no NUL after it; empty input therefore still gives one empty argument.
  args.push_back(current);
  // These pointers reach into the strings of args, which must not grow or change from here on. The
  // closing null matches main's argv and is not counted in argc.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  demolib::Options options;
  std::string error;
  if (!demolib::ParseOptions(static_cast<int>(args.size()), argv.data(), options, error)) {
    Expect(!error.empty(), "a failed parse says why");
    return 0;
  }
  // Equal ticks are allowed.
  for (size_t i = 1; i < options.keys.size(); ++i)
    Expect(options.keys[i - 1].tick <= options.keys[i].tick, "keys in tick order");
  for (const auto& key : options.keys) Expect(key.tick >= 0, "key ticks not negative");
  for (const auto& shot : options.shots) {
    Expect(shot.at_end || shot.tick >= 0, "shot ticks not negative");
    Expect(!shot.file.empty(), "shot names a file");
    Expect(EndsWithIgnoringCase(shot.file, ".png") || EndsWithIgnoringCase(shot.file, ".txt"),
           "shot is .png or .txt");
  }
  Expect(options.audio_out.empty() || EndsWithIgnoringCase(options.audio_out, ".wav"),
         "sound file is .wav");
  Expect(options.scale >= 0 && options.scale <= 16, "scale in range");

  if (!options.keys.empty()) {
    std::string list;
    // Joined in stored order, so the lists can be compared index by index.
    for (const auto& key : options.keys) list += (list.empty() ? "" : ",") + key.label;
    std::vector<demolib::ScheduledKey> again;
    Expect(demolib::ParseKeyList(list, again, error), "own items parse again");
    // Must precede the loop, which indexes options.keys by the size of again.
    Expect(again.size() == options.keys.size(), "same count");
    for (size_t i = 0; i < again.size(); ++i) {
      Expect(again[i].tick == options.keys[i].tick, "same tick");
      Expect(again[i].word == options.keys[i].word, "same key");
      Expect(again[i].ctrl_break == options.keys[i].ctrl_break, "same break");
    }
  }
  (void)demolib::HelpText(args[0], {});
  return 0;
}
