// SPDX-License-Identifier: MIT
// Output files written whole or not at all.
#include "run/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/emergency.h"

namespace demolib::detail {
namespace {

// Writes an output to a temporary file beside its target and renames it over the target in Commit,
// so the target does not show a half-written state. Open comes first, then Write as often as
// needed, then Commit or Abandon. While the temporary exists, a registered emergency action can
// remove it. An existing target that is not a regular file, such as a device, is written directly,
// with temporary_ left empty.
std::string Reason(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace

bool OutputFile::Open(const std::string& path, std::string& error, bool reserved) {
  Abandon();
  path_ = path;
  // Through a symbolic link to the file it names, which is the one replaced.
  std::string target = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat st {};
  target_ = target;
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      error = Reason(path, errno);
      return false;
    }
    return true;
  }
  reserved_ = reserved;
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // In the target's own directory, because rename cannot cross file systems. For out.png,
    // process 4321 would first try .out.png.4321.0.part.
    temporary_ = dir + "." + base + "." + std::to_string(getpid()) + "." +
                 std::to_string(counter.fetch_add(1)) + ".part";
    // The mode the target would get from a plain create (umask applies);
    // readable too, for a writer that mends its header after the fact.
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      emergency_ = AddEmergencyAction(RemoveTemporary, this);
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = Reason(path, errno);
  // Cleared before Abandon, which would otherwise unlink a name this object did not create.
  temporary_.clear();
  Abandon();
  return false;
}

bool OutputFile::Write(const void* data, size_t size, std::string& error) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Reason(path_, n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ >= 0) {
    const int fd = fd_;
    // Given up before closing, so that Abandon cannot close the descriptor a second time.
    fd_ = -1;
    if (::close(fd) != 0) {
      error = Reason(path_, errno);
      Abandon();
      return false;
    }
  }
  if (temporary_.empty()) return true;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = Reason(path_, errno);
    Abandon();
    return false;
  }
  Unregister();
  temporary_.clear();
  // The target is now the finished file; with reserved_ still set, a later Abandon would delete
  // it.
  reserved_ = false;
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Unregistered first, since the action reads temporary_, which is cleared below.
  Unregister();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  if (reserved_) ::unlink(target_.c_str());
  temporary_.clear();
  reserved_ = false;
}

// Async-signal-safe.
void OutputFile::RemoveTemporary(void* self) {
  const auto* file = static_cast<const OutputFile*>(self);
  ::unlink(file->temporary_.c_str());
  if (file->reserved_) ::unlink(file->target_.c_str());
}

void OutputFile::Unregister() {
  RemoveEmergencyAction(emergency_);
  emergency_ = -1;
}

}  // namespace demolib::detail
