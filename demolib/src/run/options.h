// The command line shared by the three programs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace demolib {

enum class DisplayKind { Auto, Window, Terminal, None };

struct ShotRequest {
  bool at_end = false;
  int64_t tick = 0;
  std::string file;
  bool taken = false;
};

struct Options {
  DisplayKind display = DisplayKind::Auto;
  std::vector<detail::ScheduledKey> keys;
  std::vector<ShotRequest> shots;
  std::optional<uint32_t> seed;
  std::optional<size_t> heap_limit;
  // Window.
  int scale = 0;  // 0: the largest integer multiple that fits the desktop
  bool fullscreen = false;
  bool square_pixels = false;
  // Terminal.
  std::string terminal_mode = "auto";
  // Sound.
  std::string audio_out;
  bool mute = false;
  bool help = false;
};

// Parses argv; on a malformed command line returns false with a message.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
std::string HelpText(const std::string& program);
// Parses a --keys list (exposed for tests).
bool ParseKeyList(const std::string& list, std::vector<detail::ScheduledKey>& out,
                  std::string& error);

const Options& CurrentOptions();

}  // namespace demolib
