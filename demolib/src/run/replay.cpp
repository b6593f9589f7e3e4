// SPDX-License-Identifier: MIT
// Replay files, read and written.
#include "run/replay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

#include "machine/text_scan.h"
#include "run/emergency.h"
#include "run/interrupt.h"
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

// The item a logged key is written as: what the --keys grammar reads back
// as the same key, whatever the item it came from looked like ("5: " would
// lose its space to the line's trimming).
std::string ItemOf(const ScheduledKey& key) {
  if (key.ctrl_break) return CtrlBreakItem(key.tick);
  return KeyItem(key.tick, key.word);
}

std::string Header(const Replay& replay) {
  std::string text = replay.program + " replay " + std::to_string(kReplayVersion) + "\n";
  text += "seed " + (replay.seed ? std::to_string(*replay.seed) : std::string("clock")) + "\n";
  text += std::string("clock ") + (replay.real_time ? "real" : "virtual") + "\n";
  return text;
}

// Appends keys[count..] to text, which holds the "keys" lines of the first
// count keys; kKeysPerLine to a line, and "keys" alone for none.
void AppendKeys(std::string& text, size_t& count, const std::vector<ScheduledKey>& keys) {
  if (count == 0 && keys.empty()) {
    text += "keys\n";
    return;
  }
  if (count == 0 && text.ends_with("keys\n")) text.erase(text.size() - 5);
  for (; count < keys.size(); ++count) {
    if (count % kKeysPerLine == 0) {
      text += "keys ";
    } else {
      text.pop_back();  // the line's newline
      text += ",";
    }
    text += ItemOf(keys[count]);
    text += "\n";
  }
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory, not a regular file";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "not a regular file";
}

}  // namespace

std::string KeyItem(int64_t tick, uint16_t word) {
  return std::to_string(tick) + ":" + KeyLabel(word);
}

std::string CtrlBreakItem(int64_t tick) { return std::to_string(tick) + ":ctrl-break"; }

std::string FormatReplay(const Replay& replay) {
  std::string text = Header(replay);
  size_t count = 0;
  AppendKeys(text, count, replay.keys);
  text += "last " + std::to_string(replay.last) + "\n";
  return text;
}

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
      fields >> name >> kind >> version >> extra;
      int64_t v = 0;
      if (kind != "replay" || !ParseNumber(version, INT32_MAX, v) || !extra.empty())
        return fail("not a replay file (it must start with \"" + program + " replay " +
                    std::to_string(kReplayVersion) + "\")");
      if (name != program) return fail("a replay of " + name + ", not of " + program);
      if (v > kReplayVersion)
        return fail("replay format " + version + " is newer than this " + program + " reads (" +
                    std::to_string(kReplayVersion) + ")");
      if (v < 1) return fail("no replay format " + version);
      out.program = name;
      header = true;
      continue;
    }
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
  for (const auto& [present, what] :
       {std::pair{header, "not a replay file: it is empty"}, std::pair{seed, "no \"seed\" line"},
        std::pair{clock, "no \"clock\" line"}, std::pair{last, "no \"last\" line"}}) {
    if (!present) {
      error = what;
      return false;
    }
  }
  if (!keys.empty()) {
    std::string why;
    if (!ParseKeyList(keys, out.keys, why)) {
      // The list's own message names --keys; here it is the file's.
      if (why.rfind("--keys: ", 0) == 0) why.erase(0, 8);
      error = "keys: " + why;
      return false;
    }
    // The log never holds a capture key (a run's files are its own
    // options), and a file must not make a run write into the capture
    // folder.
    for (const ScheduledKey& key : out.keys)
      if (key.capture != CaptureKey::NoCapture) {
        error = "keys: item \"" + key.label + "\" is a capture key, which a replay never holds";
        return false;
      }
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
  // The bytes of the file and of its name are shown escaped: a hostile
  // file must not reach the terminal with its control sequences.
  auto fail = [&](const std::string& why) {
    error = EscapeToken(path) + ": " + EscapeToken(why);
    return false;
  };
  // Without blocking: a FIFO with no writer would hold the run forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    if (err == ENXIO && stat(path.c_str(), &st) == 0) return fail(KindOf(st.st_mode));
    return fail(std::strerror(err));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(KindOf(st.st_mode));
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return fail(std::string("cannot read it: ") + std::strerror(err));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxReplayBytes) {
      ::close(fd);
      return fail("too large for a replay file");
    }
  }
  ::close(fd);
  if (text.find('\0') != std::string::npos) return fail("not a replay file (binary data)");
  std::string why;
  if (!ParseReplay(text, program, out, why)) return fail(why);
  return true;
}

bool WriteReplay(const std::string& path, const Replay& replay, std::string& error) {
  OutputFile file;
  const std::string text = FormatReplay(replay);
  // Written at the end of the run: a FIFO nobody reads does not hold it
  // past the bound an end request has.
  return file.Open(path, error, false, kShutdownBoundMs) &&
         file.Write(text.data(), text.size(), error) && file.Commit(error);
}

namespace {

// What the emergency action writes: the file but for its "last" line. Two
// copies, one published (which the action may be reading, from a signal
// handler or the watchdog's thread) and one brought up to date and then
// published in its place; each grows by the keys added since it was last
// brought up to date, so the memory is twice the text, and the time per key
// constant. Once the action has begun, neither is touched again.
struct KeptText {
  std::string header;       // the lines before the keys
  std::string text;         // header and keys
  size_t keys = 0;          // how many keys text holds
  ScheduledKey last_key{};  // the last of them, to tell a log that changed
};
struct ArmedReplay {
  std::string target, temporary;  // fixed once armed
  KeptText kept[2];
  std::atomic<int> published{-1};
  std::atomic<bool> taken{false};  // the action has begun
  // Kept apart from the text, so that a new tick costs one atomic store and no new formatting.
  std::atomic<int64_t> last{0};
  int handle = -1;
};
ArmedReplay g_armed;

bool SameKey(const ScheduledKey& a, const ScheduledKey& b) {
  return a.tick == b.tick && a.word == b.word && a.ctrl_break == b.ctrl_break &&
         a.capture == b.capture;
}

// Async-signal-safe: gives up on a reader that does not read.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 100) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Async-signal-safe: open, write, close, rename, no allocation. A name that
// is not a regular file (a FIFO, a device) is written directly; otherwise a
// temporary file, created exclusively and never through a link, is renamed
// over it, and removed when that fails.
void WriteArmedReplay(void*) {
  g_armed.taken.store(true);
  const int slot = g_armed.published.load();
  if (slot < 0) return;
  const std::string& text = g_armed.kept[slot].text;
  char line[32] = "last ";
  char digits[24];
  int n = 0;
  for (uint64_t v = static_cast<uint64_t>(std::max<int64_t>(g_armed.last.load(), 0));
       n == 0 || v > 0; v /= 10)
    digits[n++] = static_cast<char>('0' + v % 10);
  size_t at = 5;
  while (n > 0) line[at++] = digits[--n];
  line[at++] = '\n';
  struct stat st {};
  if (::stat(g_armed.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // Nobody reading a FIFO: nothing to wait for.
    const int fd = ::open(g_armed.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (WriteAll(fd, text.data(), text.size())) WriteAll(fd, line, at);
    ::close(fd);
    return;
  }
  const char* temporary = g_armed.temporary.c_str();
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(temporary, kFlags, 0666);
  // What holds the name is no file of a live run (the name has this
  // process's number): removed, never followed.
  if (fd < 0 && errno == EEXIST && ::unlink(temporary) == 0) fd = ::open(temporary, kFlags, 0666);
  if (fd < 0) return;
  const bool written = WriteAll(fd, text.data(), text.size()) && WriteAll(fd, line, at);
  if (::close(fd) == 0 && written && ::rename(temporary, g_armed.target.c_str()) == 0) return;
  ::unlink(temporary);
}

}  // namespace

void ArmReplay(const std::string& path) {
  DisarmReplay();
  std::string target = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  RemoveStaleTemporaries(dir, base);
  g_armed.target = target;
  g_armed.temporary = dir + "." + base + "." + std::to_string(getpid()) + ".cut.part";
  g_armed.taken.store(false);
  g_armed.handle = AddEmergencyAction(WriteArmedReplay, nullptr);
}

bool ReplayArmed() { return g_armed.handle >= 0; }

void KeepReplay(const Replay& replay) {
  KeepReplay(replay.program, replay.seed, replay.keys, replay.real_time);
}

void KeepReplay(const std::string& program, std::optional<uint32_t> seed,
                const std::vector<ScheduledKey>& keys, bool real_time) {
  if (g_armed.handle < 0 || g_armed.taken.load()) return;
  const int published = g_armed.published.load();
  KeptText& kept = g_armed.kept[published == 0 ? 1 : 0];
  std::string header = Header(Replay{program, seed, {}, 0, real_time});
  // A log that is not the kept one grown (a seek back rebuilds it from the
  // start, a new seed) is written again from its start.
  if (header != kept.header || keys.size() < kept.keys ||
      (kept.keys > 0 && !SameKey(keys[kept.keys - 1], kept.last_key))) {
    kept.header = std::move(header);
    kept.text = kept.header;
    kept.keys = 0;
  }
  AppendKeys(kept.text, kept.keys, keys);
  if (kept.keys > 0) kept.last_key = keys[kept.keys - 1];
  if (g_armed.taken.load()) return;
  g_armed.published.store(published == 0 ? 1 : 0);
}

void KeepReplayTick(int64_t tick) { g_armed.last.store(tick, std::memory_order_relaxed); }

void DisarmReplay() {
  if (g_armed.handle >= 0) RemoveEmergencyAction(g_armed.handle);
  g_armed.handle = -1;
  g_armed.published.store(-1);
  // An action under way (on the watchdog's thread) keeps what it reads.
  if (!g_armed.taken.load())
    for (KeptText& kept : g_armed.kept) kept = KeptText{};
}

}  // namespace demolib::detail
