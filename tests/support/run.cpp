// SPDX-License-Identifier: MIT
#include "run.h"

#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "demolib/runtime.h"

namespace testing_support {

int RunBody(const std::vector<std::string>& options, void (*body)()) {
  std::vector<std::string> args{"test", "--display=none"};
  // The caller's options come after the default display option, so they can follow it with
  // another.
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here on. The closing null
  // is not counted in argc.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return demolib::RunProgram(static_cast<int>(args.size()), argv.data(), "test", body);
}

ChildResult RunChild(const std::string& binary, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, void (*in_child)()) {
  // Output goes to files so that neither pipe can fill and stall the child.
  const auto out_path = dir / ".child.out";
  const auto err_path = dir / ".child.err";
  // The child inherits unwritten stdio buffers, and its freopen calls would write them out a
  // second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // After this, relative paths count from dir, that of binary included. _exit skips the parent's
    // exit handlers and static destructors, which in the child would delete the scratch
    // directories still in use.
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::FILE* out = std::freopen(out_path.c_str(), "w", stdout);
    std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
    std::FILE* in = std::freopen("/dev/null", "r", stdin);
    (void)out, (void)err, (void)in;
    // The hook runs after the redirections, so what it prints is captured too.
    if (in_child) in_child();
    std::vector<std::string> all{binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails; 127 is also the shell's code for a command it cannot find.
    _exit(127);
  }
  ChildResult result;
  int status = 0;
  // A program that never ends must fail its test, not hang the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    rusage usage{};
    // wait4 reports the usage of this one child, and WNOHANG makes it return 0 while the child
    // still runs.
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      result.max_rss_kb = usage.ru_maxrss;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child must still be reaped, and this fills in status for the exit code. Peak
      // memory stays 0 on this path.
      waitpid(pid, &status, 0);
      result.err = "the program did not end within 120 seconds and was killed\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Death by a signal is reported as a shell does it: SIGKILL, 9, becomes 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out_path);
  // The child's own messages come first, then the timeout note if there is one.
  result.err = ReadFile(err_path) + result.err;
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

namespace {

// The test process's own folder of scratch directories, removed at exit.
struct ScratchRoot {
  // The process id keeps test programs running at the same time out of each other's directories.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vgademos-" + std::to_string(getpid()));
  ~ScratchRoot() {
    // The overload with an error code does not throw on a file system error, which in a destructor
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::filesystem::path FreshDir(const std::string& name) {
  static ScratchRoot root;
  const auto dir = root.path / name;
  // A second call with the same name empties the earlier directory, so tests that need both must
  // use different names.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream s;
  s << file.rdbuf();
  return s.str();
}

bool ReadIndexedPng(const std::filesystem::path& path, IndexedImage& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Other PNGs are refused, since libpng would otherwise build a palette of its own and the
  // indexes would not be the file's.
  if (!(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
    png_image_free(&image);
    return false;
  }
  // The format must be set before the sizes are taken: it means one byte per pixel and three per
  // palette entry.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  out.palette.assign(PNG_IMAGE_COLORMAP_SIZE(image), 0);
  const bool ok =
      png_image_finish_read(&image, nullptr, out.pixels.data(), 0, out.palette.data()) != 0;
  // Short palettes are padded with black to 256 entries, so any index can be looked up.
  out.palette.resize(768, 0);
  return ok;
}

uint8_t TextShot::Attribute(int column, int row) const {
  // Each cell is two hex digits: column 3 is read from offset 4, and "1f" gives 31. A row outside
  // the lines read throws.
  const std::string& line = attributes.at(static_cast<size_t>(row - 1));
  return static_cast<uint8_t>(
      std::stoi(line.substr(static_cast<size_t>(column - 1) * 2, 2), nullptr, 16));
}

bool ReadTextShot(const std::filesystem::path& path, TextShot& out) {
  std::istringstream in(ReadFile(path));
  std::string line;
  // Lines are appended below, so anything left from an earlier read must go first.
  out = TextShot{};
  while (std::getline(in, line))
    (out.lines.size() < 25 ? out.lines : out.attributes).push_back(line);
  // Exactly 50 lines pass; a missing file reads as none and fails here.
  return out.lines.size() == 25 && out.attributes.size() == 25;
}

}  // namespace testing_support
