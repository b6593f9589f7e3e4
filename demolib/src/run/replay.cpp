// SPDX-License-Identifier: MIT
// Replay files, read and written.
#include "run/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "run/emergency.h"
#include "run/output_file.h"

namespace demolib::detail {
namespace {

// Keys per "keys" line, so that a long log stays easy to edit.
constexpr size_t kKeysPerLine = 10;
// Far more than any replay a person writes or a run leaves: a bound on what
// a damaged or hostile file makes the run hold.
constexpr size_t kMaxReplayBytes = 64 << 20;

// The whole text must be the number: from_chars stops at the first foreign character, so "12x"
// fails on the pointer check, and a value too big for int64_t fails on ec. out may already be
// changed when the answer is false, as a value above max is stored before it is compared.
bool ParseNumber(std::string_view text, int64_t max, int64_t& out) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size() && out >= 0 && out <= max;
}

std::string Trim(const std::string& line) {
  // Stripping the carriage return lets a file with CRLF line ends parse like one with plain
  // newlines.
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string KeyItem(int64_t tick, uint16_t word) {
  return std::to_string(tick) + ":" + KeyLabel(word);
}

std::string CtrlBreakItem(int64_t tick) { return std::to_string(tick) + ":ctrl-break"; }

// ParseReplay reads this form back. The "last" line has to stay at the end, because KeepReplay
// cuts the text there and the emergency action adds its own.
std::string FormatReplay(const Replay& replay) {
  std::string text = replay.program + " replay " + std::to_string(kReplayVersion) + "\n";
  text += "seed " + (replay.seed ? std::to_string(*replay.seed) : std::string("clock")) + "\n";
  text += std::string("clock ") + (replay.real_time ? "real" : "virtual") + "\n";
  if (replay.keys.empty()) text += "keys\n";
  // With ten keys to a line, 25 keys give lines starting at i = 0, 10 and 20, the last one holding
  // five.
  for (size_t i = 0; i < replay.keys.size(); i += kKeysPerLine) {
    text += "keys ";
    for (size_t k = i; k < replay.keys.size() && k < i + kKeysPerLine; ++k)
      text += (k > i ? "," : "") + replay.keys[k].label;
    text += "\n";
  }
  text += "last " + std::to_string(replay.last) + "\n";
  return text;
}

// The header must be the first line that counts; the others may follow in any order. Seed, clock
// and last are needed exactly once, while keys lines may repeat or be absent. out is reset first
// and may be partly filled when the result is false.
bool ParseReplay(const std::string& text, const std::string& program, Replay& out,
                 std::string& error) {
  out = Replay{};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool header = false, seed = false, last = false, clock = false;
  std::string keys;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so that the number in a message matches
    // the line an editor shows.
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
    if (!header) {
      // NAME replay VERSION
      std::istringstream fields(line);
      std::string name, kind, version, extra;
      // Fields that are missing stay empty, so a header without a version fails in ParseNumber,
      // and a fourth field makes extra non-empty.
      fields >> name >> kind >> version >> extra;
      int64_t v = 0;
      if (kind != "replay" || !ParseNumber(version, INT32_MAX, v) || !extra.empty())
        return fail("not a replay file (it must start with \"" + program + " replay " +
                    std::to_string(kReplayVersion) + "\")");
      if (name != program) return fail("a replay of " + name + ", not of " + program);
      if (v > kReplayVersion)
        return fail("replay format " + version + " is newer than this " + program +
                    " reads (" + std::to_string(kReplayVersion) + ")");
      if (v < 1) return fail("no replay format " + version);
      out.program = name;
      header = true;
      continue;
    }
    // The !seed test sends a repeated line on to the branch that reports a second one; clock and
    // last work the same way.
    if (word == "seed" && !seed) {
      int64_t value = 0;
      if (rest == "clock")
        out.seed.reset();
      else if (ParseNumber(rest, 0xFFFFFFFFll, value))
        out.seed = static_cast<uint32_t>(value);
      else
        return fail("seed \"" + rest + "\" is neither a number from 0 to 4294967295 nor clock");
      seed = true;
    } else if (word == "clock" && !clock) {
      if (rest != "real" && rest != "virtual")
        return fail("clock \"" + rest + "\" is neither real nor virtual");
      out.real_time = rest == "real";
      clock = true;
    } else if (word == "keys") {
      // Several keys lines become one list: "a,b" and then "c" give "a,b,c". A bare "keys" line
      // adds nothing, so no empty item arises between commas.
      if (!rest.empty()) keys += (keys.empty() ? "" : ",") + rest;
    } else if (word == "last" && !last) {
      if (!ParseNumber(rest, 1'000'000'000'000, out.last))
        return fail("last \"" + rest + "\" is not a tick number");
      last = true;
    } else if (word == "seed" || word == "last" || word == "clock") {
      return fail("a second \"" + word + "\" line");
    } else {
      return fail("unknown line \"" + line + "\"");
    }
  }
  // The header is checked first, so that a file of blank lines and comments is called empty and
  // not blamed for a missing seed.
  for (const auto& [present, what] : {std::pair{header, "not a replay file: it is empty"},
                                       std::pair{seed, "no \"seed\" line"},
                                       std::pair{clock, "no \"clock\" line"},
                                       std::pair{last, "no \"last\" line"}}) {
    if (!present) {
      error = what;
      return false;
    }
  }
  // The keys wait until all lines are read, since the "last" line they are checked against may
  // stand before or after them.
  if (!keys.empty()) {
    std::string why;
    if (!ParseKeyList(keys, out.keys, why)) {
      // The list's own message names --keys; here it is the file's.
      if (why.rfind("--keys: ", 0) == 0) why.erase(0, 8);
      error = "keys: " + why;
      return false;
    }
    // Comparing the final key alone is enough only while the list is in ascending tick order. With
    // last 500, a key at tick 500 passes and one at 501 is refused.
    if (!out.keys.empty() && out.keys.back().tick > out.last) {
      error = "keys: item \"" + out.keys.back().label + "\" comes after the last tick " +
              std::to_string(out.last);
      return false;
    }
  }
  return true;
}

bool ReadReplay(const std::string& path, const std::string& program, Replay& out,
                std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[65536];
  // A short final block makes read fail but still counts its bytes, hence the gcount test: 70000
  // bytes arrive as 65536 and then 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxReplayBytes) {
      error = path + ": too large for a replay file";
      return false;
    }
  }
  if (in.bad()) {
    error = path + ": cannot read it";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    error = path + ": not a replay file (binary data)";
    return false;
  }
  if (!ParseReplay(text, program, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// The text is complete before the file is opened. The chain stops at the first step that fails,
// with that step's reason in error, and the destructor of file then abandons what was written.
bool WriteReplay(const std::string& path, const Replay& replay, std::string& error) {
  OutputFile file;
  const std::string text = FormatReplay(replay);
  return file.Open(path, error) && file.Write(text.data(), text.size(), error) &&
         file.Commit(error);
}

namespace {

// What the emergency action writes: the file but for its "last" line, made
// whole before it is published, and kept until the run is over (a
// published one is never changed: the action may be reading it).
struct ReplayText {
  std::string text;
};
struct ArmedReplay {
  std::string target, temporary;  // fixed once armed
  // Null until the first KeepReplay, and the emergency action then writes nothing.
  std::atomic<const ReplayText*> text{nullptr};
  // Owns the published texts. Growth of the vector moves the pointers and not the texts, so the
  // address in text stays valid.
  std::vector<std::unique_ptr<ReplayText>> kept;
  // Kept apart from the text, so that a new tick costs one atomic store and no new formatting.
  std::atomic<int64_t> last{0};
  int handle = -1;
};
ArmedReplay g_armed;

// write may take part of the data, so the loop goes on from where it stopped. An interrupted call
// is repeated; a result of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Async-signal-safe: open, write, close, rename, no allocation.
void WriteArmedReplay(void*) {
  // Loaded once, so that the whole file comes from one text even if another is published
  // meanwhile.
  const ReplayText* text = g_armed.text.load();
  if (!text) return;
  const int fd = ::open(g_armed.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  char line[32] = "last ";
  char digits[24];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse: 407 is stored as 7, 0, 4 and
  // written as "last 407". The n == 0 test gives tick 0 its one digit, and a negative tick counts
  // as 0.
  for (uint64_t v = static_cast<uint64_t>(std::max<int64_t>(g_armed.last.load(), 0));
       n == 0 || v > 0; v /= 10)
    digits[n++] = static_cast<char>('0' + v % 10);
  size_t at = 5;
  while (n > 0) line[at++] = digits[--n];
  line[at++] = '\n';
  const bool written = WriteAll(fd, text->text.data(), text->text.size()) && WriteAll(fd, line, at);
  // close comes first in the test so that the descriptor is released even after a failed write.
  // The target is replaced only when both succeeded.
  if (::close(fd) == 0 && written)
    ::rename(g_armed.temporary.c_str(), g_armed.target.c_str());
  else
    ::unlink(g_armed.temporary.c_str());
}

}  // namespace

void ArmReplay(const std::string& path) {
  DisarmReplay();
  std::string target = path;
  // Links are resolved so that the rename replaces the file a link points to and not the link.
  // When realpath fails, as for a file that does not exist yet, the path is used as given.
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  g_armed.target = target;
  // The temporary lies in the target's directory because rename cannot cross file systems. For
  // "out/run.txt" and process 42 it is "out/.run.txt.42.cut.part".
  g_armed.temporary = dir + "." + base + "." + std::to_string(getpid()) + ".cut.part";
  // Registered after both names are set, since the action reads them and must not allocate.
  g_armed.handle = AddEmergencyAction(WriteArmedReplay, nullptr);
}

bool ReplayArmed() { return g_armed.handle >= 0; }

void KeepReplay(const Replay& replay) {
  if (g_armed.handle < 0) return;
  std::string text = FormatReplay(replay);
  text.erase(text.rfind("last "));  // the action writes the tick it reached
  g_armed.kept.push_back(std::make_unique<ReplayText>(ReplayText{std::move(text)}));
  // Published after kept owns it. Earlier texts stay in kept until DisarmReplay, as the action may
  // still be reading one.
  g_armed.text.store(g_armed.kept.back().get());
}

void KeepReplayTick(int64_t tick) { g_armed.last.store(tick, std::memory_order_relaxed); }

// The action is removed before the texts it reads are freed, and the pointer is cleared before
// they go. A second call does no harm, as the handle is then -1.
void DisarmReplay() {
  if (g_armed.handle >= 0) RemoveEmergencyAction(g_armed.handle);
  g_armed.handle = -1;
  g_armed.text.store(nullptr);
  g_armed.kept.clear();
}

}  // namespace demolib::detail
