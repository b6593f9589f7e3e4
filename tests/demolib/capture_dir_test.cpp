// SPDX-License-Identifier: MIT
// The capture folder: the pictures folder of the XDG user-dirs, from the
// variable or from user-dirs.dirs, else the data folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/capture.h"

namespace {

// Each test gets a home folder of its own and starts with the four saved variables cleared apart
// from HOME, so the settings of the machine it runs on can't change the result. A test then writes
// user-dirs.dirs through UserDirs, sets variables directly and compares what Dir returns. TearDown
// puts the old environment back, so tests may change those four variables freely.
class CaptureDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    home_ =
        std::filesystem::temp_directory_path() / ("capture_dir_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(home_ / ".config");
    for (const char* name : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      // Copied before the variable is changed, as getenv's pointer may not outlive that. nullopt
      // marks a variable that was unset, which TearDown must tell from an empty one.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    std::filesystem::remove_all(home_);
  }
  void UserDirs(const std::string& text, const std::filesystem::path& dir = {}) {
    const auto folder = dir.empty() ? home_ / ".config" : dir;
    std::filesystem::create_directories(folder);
    // Replaces any earlier file; the temporary stream closes at the end of this statement, so the
    // text can be read at once.
    std::ofstream(folder / "user-dirs.dirs") << text;
  }
  std::string Dir() { return demolib::detail::CaptureDir({}); }

  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(CaptureDirTest, UserDirsFileAsTheSpecificationWritesIt) {
  const std::string home = home_.string();
  const struct {
    const char* file;
    std::string expected;
  } cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
       home + "/Pictures/vgademos"},
      {"XDG_PICTURES_DIR=\"/srv/pics/\"\n", "/srv/pics/vgademos"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", home + "/My \"Pics\"/vgademos"},
      // The last one counts; a comment is no assignment.
      {"XDG_PICTURES_DIR=\"$HOME/A\"\n#XDG_PICTURES_DIR=\"$HOME/C\"\nXDG_PICTURES_DIR=\"$HOME/"
       "B\"\n",
       home + "/B/vgademos"},
      // Switched off (the home folder), relative, unquoted or another
      // variable: not a pictures folder.
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", home + "/.local/share/vgademos/captures"},
      {"XDG_PICTURES_DIR=\"Pictures\"\n", home + "/.local/share/vgademos/captures"},
      {"XDG_PICTURES_DIR=$HOME/Pictures\n", home + "/.local/share/vgademos/captures"},
      {"XDG_PICTURES_DIR=\"$HOMEX/P\"\n", home + "/.local/share/vgademos/captures"},
      {"", home + "/.local/share/vgademos/captures"},
  };
  for (const auto& c : cases) {
    UserDirs(c.file);
    EXPECT_EQ(Dir(), c.expected) << c.file;
  }
}

TEST_F(CaptureDirTest, VariableFirstThenConfigHomeThenDataHome) {
  UserDirs("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
  ::setenv("XDG_PICTURES_DIR", "/from/variable", 1);
  EXPECT_EQ(Dir(), "/from/variable/vgademos");
  ::setenv("XDG_PICTURES_DIR", "relative", 1);
  // A relative value is passed over, and the file decides.
  EXPECT_EQ(Dir(), home_.string() + "/Pictures/vgademos");

  ::setenv("XDG_CONFIG_HOME", (home_ / "cfg").c_str(), 1);
  // XDG_CONFIG_HOME replaces .config instead of adding to it: the file still lying there is no
  // longer read.
  EXPECT_EQ(Dir(), home_.string() + "/.local/share/vgademos/captures");
  UserDirs("XDG_PICTURES_DIR=\"/elsewhere\"\n", home_ / "cfg");
  EXPECT_EQ(Dir(), "/elsewhere/vgademos");

  ::unsetenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset this file would count again and hide the data folder.
  std::filesystem::remove(home_ / ".config/user-dirs.dirs");
  ::setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(Dir(), "/data/vgademos/captures");
  demolib::Options options;
  options.capture_dir = "given";
  // An explicit folder is returned as given, even a relative one, with no vgademos added.
  EXPECT_EQ(demolib::detail::CaptureDir(options), "given");
}

}  // namespace
