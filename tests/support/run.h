// SPDX-License-Identifier: MIT
// Helpers for tests: run a program body on the platform in this process,
// run a built program as a child process, read shot files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Runs body as a program named "test" with the given options (headless
// unless the options say otherwise); returns its exit code.
int RunBody(const std::vector<std::string>& options, void (*body)());

struct ChildResult {
  int exit_code = -1;
  std::string out;      // standard output
  std::string err;      // standard error
  long max_rss_kb = 0;  // the child's peak resident memory
};

// Runs a program binary in directory dir with the arguments; waits for it.
// in_child, when given, runs in the child just before the program starts
// (limits, environment, closed descriptors).
ChildResult RunChild(const std::string& binary, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, void (*in_child)() = nullptr);

// A fresh empty directory under the test's temporary directory.
std::filesystem::path FreshDir(const std::string& name);

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// A palette PNG shot: 320x200 indexes and 256 RGB entries (8-bit).
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 3 bytes per entry
};
bool ReadIndexedPng(const std::filesystem::path& path, IndexedImage& out);

// A .txt shot split into its 25 text lines and 25 attribute lines.
struct TextShot {
  std::vector<std::string> lines;
  std::vector<std::string> attributes;
  uint8_t Attribute(int column, int row) const;  // 1-based
};
bool ReadTextShot(const std::filesystem::path& path, TextShot& out);

}  // namespace testing_support
