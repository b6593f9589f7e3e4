// SPDX-License-Identifier: MIT
// A file written whole or not at all: the bytes go to a temporary file
// beside the target, renamed over it once complete, so that a failed or
// interrupted write leaves no cut file behind (also when the run is cut
// short: the temporary file is removed as an emergency action, and standard
// error says so). A target that exists and is not a regular file (a device,
// a FIFO) is written directly.
#pragma once
#include <string>

namespace demolib::detail {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Abandon(); }

  // Opens for writing; false with "cannot write PATH: reason" in error.
  // reserved: the target is an empty file this run made to hold the name,
  // which a failure removes too. A FIFO is waited for until it has a
  // reader: for at most reader_wait_ms (then each write too waits for the
  // reader at most that long), by default the shutdown bound, so that no
  // output nobody reads holds the run; kUntilEndRequest: until the run is
  // asked to end (a stream the run feeds from its start).
  static constexpr int kUntilEndRequest = -1;
  static constexpr int kReaderWaitMs = 2000;  // the shutdown bound
  bool Open(const std::string& path, std::string& error, bool reserved = false,
            int reader_wait_ms = kReaderWaitMs);
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The file the bytes go to until Commit (for a library that opens it by
  // name).
  const std::string& WritePath() const { return temporary_.empty() ? target_ : temporary_; }
  // Writes all bytes; false with the reason in error.
  bool Write(const void* data, size_t size, std::string& error);
  // Closes and puts the file in place; false (and nothing left behind) with
  // the reason in error.
  bool Commit(std::string& error);
  // Closes and removes what was written.
  void Abandon();
  // When the run is cut short, rescue (async-signal-safe, given the
  // temporary's descriptor) may make what was written whole: it is then put
  // in place instead of removed.
  void SetRescue(bool (*rescue)(int fd, void* data), void* data) {
    rescue_data_ = data;
    rescue_ = rescue;
  }

 private:
  static void RemoveTemporary(void* self);
  void Unregister();

  std::string path_;       // the target as named
  std::string target_;     // the file it names (through symbolic links)
  std::string temporary_;  // empty: writing the target directly
  bool reserved_ = false;
  int fd_ = -1;
  int emergency_ = -1;      // the temporary's removal, while there is one
  int write_wait_ms_ = -1;  // a FIFO's reader is waited for at most this long
  bool (*rescue_)(int fd, void* data) = nullptr;
  void* rescue_data_ = nullptr;
  std::string removed_line_;  // said when the emergency removes the file
};

// Removes the temporary files (".BASE.PID.N.part", ".BASE.PID.cut.part") in
// dir (empty: the current one, else ending in '/') that processes which no
// longer exist left behind, the current user's regular files only.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base);

}  // namespace demolib::detail
