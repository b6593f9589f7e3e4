// Text-file input. The file is read whole at open (the point files are a few
// kilobytes), then scanned by the token and line rules below.
#include "demolib/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "demolib/runtime.h"
#include "machine/machine.h"

namespace demolib {
namespace {

// Locations reported by the run-time error stop: one segment per operation,
// the offset counting that operation's calls, so a report names the call.
constexpr uint16_t kOpenSegment = 0x0001;
constexpr uint16_t kReadSegment = 0x0002;
constexpr uint16_t kCloseSegment = 0x0003;

constexpr uint8_t kEndOfText = 26;
constexpr size_t kMaxToken = 32;

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The directory entry that a DOS-style, case-blind name stands for: the exact
// name when it exists, else the first case-blind match in byte order.
std::string ResolveName(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::vector<std::string> matches;
  if (DIR* dir = opendir(".")) {
    while (const dirent* entry = readdir(dir)) {
      const std::string entry_name = entry->d_name;
      if (entry_name == name) {
        closedir(dir);
        return name;
      }
      if (EqualIgnoringCase(entry_name, name)) matches.push_back(entry_name);
    }
    closedir(dir);
  }
  if (matches.empty()) return name;
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

uint8_t DosCode(int error) {
  switch (error) {
    case ENOENT: return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;  // path not found
    default: return 5;     // access denied
  }
}

[[noreturn]] void BadNumber(const TextFile& file, const std::string& token) {
  RunError(106, "invalid number \"" + token + "\" in " + file.name, kReadSegment,
           detail::M().file_reads);
}

}  // namespace

void OpenText(TextFile& file, const std::string& name, const std::string& where_to_find) {
  ++detail::M().file_opens;
  detail::NoteCall(false);
  file = TextFile{};
  file.name = name;
  const std::string path = ResolveName(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    RunError(DosCode(error),
             "cannot open " + name + ": " + std::strerror(error) +
                 (error == ENOENT ? where_to_find : std::string()),
             kOpenSegment, detail::M().file_opens);
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RunError(5, "cannot open " + name + ": it is a directory", kOpenSegment,
             detail::M().file_opens);
  }
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      RunError(100, "cannot read " + name + ": " + std::strerror(error), kReadSegment,
               detail::M().file_reads);
    }
    file.bytes.insert(file.bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  file.open = true;
}

int32_t ReadInteger(TextFile& file) {
  ++detail::M().file_reads;
  detail::NoteCall(false);
  const std::vector<uint8_t>& b = file.bytes;
  size_t& pos = file.pos;
  while (pos < b.size() && b[pos] <= ' ') {
    if (b[pos] == kEndOfText) return 0;
    ++pos;
  }
  if (pos >= b.size()) return 0;
  const size_t start = pos;
  while (pos < b.size() && pos - start < kMaxToken && b[pos] > ' ') ++pos;
  const std::string token(b.begin() + static_cast<ptrdiff_t>(start),
                          b.begin() + static_cast<ptrdiff_t>(pos));

  size_t i = 0;
  bool negative = false;
  if (token[i] == '+' || token[i] == '-') negative = token[i++] == '-';
  const bool hex = i < token.size() && token[i] == '$';
  if (hex) ++i;
  if (i == token.size()) BadNumber(file, token);
  uint64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      BadNumber(file, token);
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFull) BadNumber(file, token);
  }
  // Decimal numbers must fit a signed 32-bit value; hex digits give the
  // 32-bit pattern, so $FFFFFFFF is -1.
  if (!hex && magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) BadNumber(file, token);
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

void NextLine(TextFile& file) {
  detail::NoteCall(false);
  const std::vector<uint8_t>& b = file.bytes;
  size_t& pos = file.pos;
  while (pos < b.size() && b[pos] != kEndOfText) {
    if (b[pos++] == '\r') {
      if (pos < b.size() && b[pos] == '\n') ++pos;
      return;
    }
  }
}

void CloseText(TextFile& file) {
  ++detail::M().file_closes;
  detail::NoteCall(false);
  if (!file.open)
    RunError(103, "cannot close " + file.name + ": it is not open", kCloseSegment,
             detail::M().file_closes);
  file.open = false;
  file.bytes.clear();
  file.bytes.shrink_to_fit();
}

}  // namespace demolib
