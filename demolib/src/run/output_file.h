// SPDX-License-Identifier: MIT
// A file written whole or not at all: the bytes go to a temporary file
// beside the target, renamed over it once complete, so that a failed or
// interrupted write leaves no cut file behind (also when the run is cut
// short: the temporary file is removed as an emergency action). A target that exists and is
// not a regular file (a device, a FIFO) is written directly.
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
  // which a failure removes too.
  bool Open(const std::string& path, std::string& error, bool reserved = false);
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

 private:
  static void RemoveTemporary(void* self);
  void Unregister();

  std::string path_;       // the target as named
  std::string target_;     // the file it names (through symbolic links)
  std::string temporary_;  // empty: writing the target directly
  bool reserved_ = false;
  int fd_ = -1;
  int emergency_ = -1;  // the temporary's removal, while there is one
};

}  // namespace demolib::detail
