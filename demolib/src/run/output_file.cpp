// SPDX-License-Identifier: MIT
// Output files written whole or not at all.
#include "run/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/clock.h"
#include "run/emergency.h"
#include "run/interrupt.h"
#include "run/messages.h"

namespace demolib::detail {
namespace {

// The header gives the bound as a plain number and does not include the one with kShutdownBoundMs,
// so the build stops here if either value changes alone.
static_assert(OutputFile::kReaderWaitMs == kShutdownBoundMs);

std::string Reason(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

// A FIFO opened for writing once it has a reader, without blocking: for at
// most wait_ms (< 0: until the run is asked to end). -1 with errno set.
int OpenFifo(const std::string& path, int wait_ms) {
  const int64_t deadline = MonotonicNs() + int64_t{wait_ms} * 1'000'000;
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // ENXIO means that the FIFO has no reader yet. Every other failure goes back at once with its
    // errno.
    if (fd >= 0 || errno != ENXIO) return fd;
    // A wait of 0 thus makes a single attempt. errno is set again because the calls since the open
    // may have changed it, and Open tells this case by ENXIO.
    if ((wait_ms >= 0 && MonotonicNs() >= deadline) || InterruptRequested()) {
      errno = ENXIO;
      return -1;
    }
    const timespec rest{0, 10'000'000};
    nanosleep(&rest, nullptr);
  }
}

}  // namespace

void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* folder = opendir(dir.empty() ? "." : dir.c_str());
  if (!folder) return;
  const std::string prefix = "." + base + ".";
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // The 5 is the length of ".part". For base "a.wav", the name ".a.wav.123.0.part" leaves
    // "123.0" as the middle, and the size test keeps that from being empty.
    if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
        !name.ends_with(".part"))
      continue;
    // PID.N or PID.cut between the prefix and ".part".
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    const size_t dot = middle.find('.');
    // At most nine digits, so the number fits a pid_t.
    if (dot == 0 || dot == std::string::npos || dot > 9) continue;
    const std::string pid_text = middle.substr(0, dot), rest = middle.substr(dot + 1);
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    if (rest != "cut" &&
        (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos))
      continue;
    const long pid = std::atol(pid_text.c_str());
    // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves it gone:
    // EPERM means it lives under another user, and its file stays.
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    const std::string file = dir + name;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the regular file test and is left
    // alone.
    if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
      ::unlink(file.c_str());
  }
  closedir(folder);
}

bool OutputFile::Open(const std::string& path, std::string& error, bool reserved,
                      int reader_wait_ms) {
  // Drops an unfinished earlier output while target_ and temporary_ still name its files.
  Abandon();
  write_wait_ms_ = -1;
  path_ = path;
  // Through a symbolic link to the file it names, which is the one replaced.
  std::string target = path;
  // Fails for a file that does not exist yet, and the path is then used as given.
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat st {};
  target_ = target;
  // A rename would put a regular file in the place of a device or FIFO. On this path temporary_
  // stays empty and reserved_ false, so Commit only closes and Abandon unlinks nothing.
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISFIFO(st.st_mode)) {
      fd_ = OpenFifo(target, reader_wait_ms);
      if (fd_ < 0 && errno == ENXIO) {
        error = "cannot write " + path +
                (InterruptRequested() ? ": the run was asked to end before anything read the FIFO"
                                      : ": nothing reads the FIFO");
        return false;
      }
      if (fd_ >= 0 && reader_wait_ms >= 0)
        write_wait_ms_ = reader_wait_ms;  // kept non-blocking, for the bound
      else if (fd_ >= 0)
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    } else {
      fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    }
    if (fd_ < 0) {
      error = Reason(path, errno);
      return false;
    }
    return true;
  }
  reserved_ = reserved;
  const size_t slash = target.rfind('/');
  // The slash stays with the directory: "out/a.wav" gives "out/" and "a.wav". The temporary goes
  // in the same directory because rename cannot cross file systems.
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  RemoveStaleTemporaries(dir, base);
  // Built now because the emergency action, being async-signal-safe, cannot allocate.
  removed_line_ =
      ProgramName() + ": removed " + path + ": the run was stopped before the file was complete\n";
  // Shared by all outputs of the process, so two with the same base get different temporaries.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = dir + "." + base + "." + std::to_string(getpid()) + "." +
                 std::to_string(counter.fetch_add(1)) + ".part";
    // The mode the target would get from a plain create (umask applies);
    // readable too, for a writer that mends its header after the fact.
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      // The action keeps this object's address and reads its members, so temporary_ must not
      // change while it is registered.
      emergency_ = AddEmergencyAction(RemoveTemporary, this);
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = Reason(path, errno);
  // Cleared first, so that Abandon does not unlink a file that this object did not create. A
  // reserved target is still removed.
  temporary_.clear();
  Abandon();
  return false;
}

// A failure leaves the descriptor and the temporary as they are, until Abandon, the destructor or
// another Open clears them.
bool OutputFile::Write(const void* data, size_t size, std::string& error) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && write_wait_ms_ >= 0) {
      pollfd p{fd_, POLLOUT, 0};
      // The bound starts anew at each wait, so a slow reader that keeps taking bytes is not cut
      // off.
      if (poll(&p, 1, write_wait_ms_) > 0) continue;
      error = "cannot write " + path_ + ": nothing reads the FIFO";
      return false;
    }
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk.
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
    // Forgotten before the close, so that Abandon cannot close the same number twice. close can
    // still report a delayed write error, hence the check.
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
  // The name now holds the finished file, which the destructor's Abandon would otherwise delete.
  reserved_ = false;
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Comes before temporary_ is cleared, since the action reads it.
  Unregister();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  if (reserved_) ::unlink(target_.c_str());
  temporary_.clear();
  reserved_ = false;
}

// Async-signal-safe.
void OutputFile::RemoveTemporary(void* self) {
  const auto* file = static_cast<const OutputFile*>(self);
  // The file stays only if both the rescue and the rename succeed; otherwise it is removed as
  // usual.
  if (file->rescue_ && file->fd_ >= 0 && file->rescue_(file->fd_, file->rescue_data_) &&
      ::rename(file->temporary_.c_str(), file->target_.c_str()) == 0)
    return;
  ::unlink(file->temporary_.c_str());
  if (file->reserved_) ::unlink(file->target_.c_str());
  EmergencyLine(file->removed_line_.c_str());
}

void OutputFile::Unregister() {
  RemoveEmergencyAction(emergency_);
  emergency_ = -1;
}

}  // namespace demolib::detail
