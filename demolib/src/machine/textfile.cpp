// SPDX-License-Identifier: MIT
// Text-file input: the service the programs call. The token and line rules
// are in text_scan.cpp; here are the names, the opening, the reads from the
// file and the run-time error stop for each failure.
#include "demolib/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "machine/text_scan.h"

namespace demolib {
namespace {

// Locations reported by the run-time error stop: one segment per operation,
// the offset counting that operation's calls, so a report names the call.
// Reading a number and skipping a line are both reads.
constexpr uint16_t kOpenSegment = 0x0001;
constexpr uint16_t kReadSegment = 0x0002;
constexpr uint16_t kCloseSegment = 0x0003;

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory entry that a DOS-style, case-blind name stands for: the
// exact name when it is a regular file, else the first case-blind match in
// byte order that is one, else the exact name or the first match (whose
// open then fails with the reason).
std::string ResolveName(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  bool exact = false;
  std::vector<std::string> matches;
  if (DIR* dir = opendir(".")) {
    while (const dirent* entry = readdir(dir)) {
      const std::string entry_name = entry->d_name;
      if (entry_name == name)
        exact = true;
      else if (EqualIgnoringCase(entry_name, name))
        matches.push_back(entry_name);
    }
    closedir(dir);
  }
  if (exact && IsRegularFile(name)) return name;
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches)
    if (IsRegularFile(match)) return match;
  if (exact || matches.empty()) return name;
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

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

[[noreturn]] void NotRegular(const std::string& name, mode_t mode) {
  const std::string kind = KindOf(mode);
  detail::StopWithError(
      5,
      "cannot open " + name + ": " +
          (kind == "not a regular file" ? kind : "it is " + kind + ", not a regular file"),
      kOpenSegment, detail::M().file_opens);
}

// The file's bytes for the scan. A signal that asks to end the run ends it
// here too; any other interruption is retried.
ssize_t ReadFd(void* context, uint8_t* into, size_t size) {
  const int fd = *static_cast<const int*>(context);
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n >= 0 || errno != EINTR) return n;
    detail::TheRun().CheckInterrupt();
  }
}

// The scan's outcome: the value, or the run-time error stop for its fault.
int32_t Settle(TextFile& file, const detail::ScanResult& result) {
  switch (result.fault) {
    case detail::ScanFault::kNone: return result.value;
    case detail::ScanFault::kBadNumber:
      detail::StopWithError(
          106, "invalid number \"" + detail::EscapeToken(result.token) + "\" in " + file.name,
          kReadSegment, detail::M().file_reads);
    case detail::ScanFault::kReadFailed:
      detail::StopWithError(100, "cannot read " + file.name + ": " + std::strerror(result.error),
                            kReadSegment, detail::M().file_reads);
  }
  return 0;
}

void RequireOpen(const TextFile& file) {
  if (!file.open)
    detail::StopWithError(103, "cannot read " + file.name + ": it is not open", kReadSegment,
                          detail::M().file_reads);
}

// A text file closed: one fewer open (checkpoints wait for none).
void Closed(int fd) {
  ::close(fd);
  uint16_t& open = detail::M().open_files;
  if (open > 0) --open;
}

}  // namespace

TextFile::~TextFile() {
  if (fd >= 0) Closed(fd);
}

void OpenText(TextFile& file, const std::string& name, const std::string& where_to_find) {
  ++detail::M().file_opens;
  detail::NoteCall(false);
  if (file.fd >= 0) Closed(file.fd);
  file.fd = -1;
  file.open = false;
  file.buffer = TextBuffer{};
  file.name = name;
  const std::string path = ResolveName(name);
  // Without blocking: opening a FIFO would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    if (error == ENXIO && stat(path.c_str(), &st) == 0) NotRegular(name, st.st_mode);  // a socket
    detail::StopWithError(DosCode(error),
                          "cannot open " + name + ": " + std::strerror(error) +
                              (error == ENOENT ? where_to_find : std::string()),
                          kOpenSegment, detail::M().file_opens);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    NotRegular(name, st.st_mode);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.open = true;
  ++detail::M().open_files;
}

int32_t ReadInteger(TextFile& file) {
  ++detail::M().file_reads;
  detail::NoteCall(false);
  RequireOpen(file);
  return Settle(file, detail::ScanInteger(file.buffer, {ReadFd, &file.fd}));
}

void NextLine(TextFile& file) {
  ++detail::M().file_reads;
  detail::NoteCall(false);
  RequireOpen(file);
  Settle(file, detail::SkipLine(file.buffer, {ReadFd, &file.fd}));
}

void CloseText(TextFile& file) {
  ++detail::M().file_closes;
  detail::NoteCall(false);
  if (!file.open)
    detail::StopWithError(103, "cannot close " + file.name + ": it is not open", kCloseSegment,
                          detail::M().file_closes);
  Closed(file.fd);
  file.fd = -1;
  file.open = false;
  file.buffer = TextBuffer{};
}

}  // namespace demolib
