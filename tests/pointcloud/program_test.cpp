// SPDX-License-Identifier: MIT
// The whole program, run headless as a user runs it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "demolib/trig.h"
#include "demolib/writer.h"
#include "pointcloud.h"
#include "run.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kBinary = DEMOS_BINARY_DIR "/pointcloud/pointcloud";

struct Point {
  int16_t x, y, z;
};

// An independent model of the animation, written from the rules of the
// timeline: the morph in closed form S + (m (T - S)) quot 100, points
// erased at their stored positions just before they are drawn again.
class Model {
 public:
  Model(std::vector<Point> set1, std::vector<Point> set2, int count1)
      : set1_(std::move(set1)), set2_(std::move(set2)), count_(count1) {
    set1_.resize(1000, {0, 0, 0});
    set2_.resize(1000, {0, 0, 0});
    screen_.fill(0);
    stored_.assign(1000, {0, 0});
  }

  void Frame(int f) {
    const uint8_t angle = static_cast<uint8_t>(f % 256);
    const int16_t ox = static_cast<int16_t>(demolib::CosTab[f % 256] * 80 / 256);
    const int16_t oz = static_cast<int16_t>(demolib::SinTab[f % 256] * 90 / 256);
    const int cycle = f / 600, in_cycle = f % 600;
    const auto& s = cycle % 2 == 0 ? set1_ : set2_;
    const auto& t = cycle % 2 == 0 ? set2_ : set1_;
    const int m = std::min(in_cycle, 99);
    for (int i = 0; i < count_; ++i) {
      Point p = t[i];
      if (in_cycle <= 100) {
        auto lerp = [m](int16_t a, int16_t b) {
          return static_cast<int16_t>(a + m * static_cast<int16_t>(b - a) / 100);
        };
        p = {lerp(s[i].x, t[i].x), lerp(s[i].y, t[i].y), lerp(s[i].z, t[i].z)};
      }
      pointcloud::RotatePoint(p.x, p.y, p.z, angle, static_cast<uint8_t>(256 - f % 256), angle);
      auto& [sx, sy] = stored_[static_cast<size_t>(i)];
      screen_[static_cast<uint16_t>(sy * 320 + sx)] = 0;
      pointcloud::ProjectPoint(p.x, p.y, p.z, ox, 0, oz, sx, sy);
      if (sx >= 1 && sx <= 319 && sy >= 1 && sy <= 199)
        screen_[static_cast<size_t>(sy * 320 + sx)] = pointcloud::DepthColour(p.z, oz);
    }
  }

  const std::array<uint8_t, 65536>& Screen() const { return screen_; }

 private:
  std::vector<Point> set1_, set2_;
  int count_;
  std::array<uint8_t, 65536> screen_;
  std::vector<std::pair<int16_t, int16_t>> stored_;
};

std::string PointFile(const std::vector<Point>& points, size_t count) {
  std::string s = std::to_string(count) + "\r\n";
  for (const Point& p : points)
    s += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\r\n";
  return s;
}

// The last line is the report: the prefix, "SSSS:OOOO" in hex, a full stop.
bool EndsWithReport(const std::string& err, const std::string& prefix) {
  const size_t n = prefix.size() + 11;
  if (err.size() < n) return false;
  const std::string tail = err.substr(err.size() - n);
  if (tail.compare(0, prefix.size(), prefix) != 0 || tail.substr(n - 2) != ".\n") return false;
  const std::string location = tail.substr(prefix.size(), 9);
  for (size_t i = 0; i < 9; ++i)
    if (i == 4 ? location[i] != ':' : !std::isxdigit(static_cast<unsigned char>(location[i])))
      return false;
  return (err.size() == n || err[err.size() - n - 1] == '\n');
}

}  // namespace

TEST(PointcloudRun, FramesMatchTheModelAcrossMorphsAndHolds) {
  // Four points in the first file, three in the second: the fourth morphs
  // toward (0, 0, 0). Two points share a position to show the erase order.
  const std::vector<Point> set1{{100, 50, -30}, {-60, 40, 80}, {0, 0, 0}, {40, -70, 20}};
  const std::vector<Point> set2{{-20, -90, 10}, {70, 10, -50}, {0, 0, 0}};
  const fs::path dir = FreshDir("model");
  WriteFile(dir / "POINTS1.DAT", PointFile(set1, 4));
  WriteFile(dir / "points2.dat", PointFile(set2, 3));
  const std::vector<int> ticks{2, 64, 100, 101, 102, 600, 601, 602, 700, 701, 702, 1201, 1302};
  std::vector<std::string> args{"--display=none", "--keys=1302:q"};
  for (int t : ticks)
    args.push_back("--shot=" + std::to_string(t) + ":t" + std::to_string(t) + ".png");
  const ChildResult result = RunChild(kBinary, args, dir);
  ASSERT_EQ(result.exit_code, 0) << result.err;

  Model model(set1, set2, 4);
  int frame = 0;
  for (int t : ticks) {
    while (frame < t - 1) model.Frame(++frame);  // the shot at tick t shows frame t - 1
    IndexedImage image;
    ASSERT_TRUE(ReadIndexedPng(dir / ("t" + std::to_string(t) + ".png"), image)) << t;
    int drawn = 0;
    for (int i = 0; i < 64000; ++i) {
      ASSERT_EQ(image.pixels[static_cast<size_t>(i)], model.Screen()[static_cast<size_t>(i)])
          << "tick " << t << " pixel " << i % 320 << "," << i / 320;
      drawn += image.pixels[static_cast<size_t>(i)] != 0;
    }
    EXPECT_GT(drawn, 0) << t;
    // The default palette: grey 16..31 and bright white 15.
    EXPECT_EQ(image.palette[31 * 3], 255);
    EXPECT_EQ(image.palette[16 * 3], 0);
  }
}

TEST(PointcloudRun, PointFileFormatEdgeCases) {
  // As POINTS1.DAT a count line of "3" and the nine values on one line give
  // three points; as points2.dat the same file gives one point and zeros.
  // Shown through the frame of tick 102 (the exact target set 2 is drawn in
  // frame 101) and the frame of tick 702 (set 1).
  const fs::path dir = FreshDir("format");
  const std::string file = "3 7 8\r\n1 2 3 4 5 6 7 8 9\r\n";
  WriteFile(dir / "POINTS1.DAT", file);
  WriteFile(dir / "points2.dat", file);
  ASSERT_EQ(
      RunChild(kBinary, {"--display=none", "--keys=702:q", "--shot=102:a.png", "--shot=702:b.png"},
               dir)
          .exit_code,
      0);
  Model model({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{1, 2, 3}}, 3);
  for (int f = 1; f <= 101; ++f) model.Frame(f);
  IndexedImage a, b;
  ASSERT_TRUE(ReadIndexedPng(dir / "a.png", a));
  EXPECT_TRUE(std::equal(a.pixels.begin(), a.pixels.end(), model.Screen().begin()));
  for (int f = 102; f <= 701; ++f) model.Frame(f);
  ASSERT_TRUE(ReadIndexedPng(dir / "b.png", b));
  EXPECT_TRUE(std::equal(b.pixels.begin(), b.pixels.end(), model.Screen().begin()));

  // Line feeds alone: the skip after the count runs to the end of the file.
  WriteFile(dir / "points2.dat", "2\n50 50 50\n-50 -50 -50\n");
  WriteFile(dir / "POINTS1.DAT", "2\n50 50 50\n-50 -50 -50\n");
  ASSERT_EQ(
      RunChild(kBinary, {"--display=none", "--keys=102:q", "--shot=102:c.png"}, dir).exit_code, 0);
  Model zeros({{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, 2);
  for (int f = 1; f <= 101; ++f) zeros.Frame(f);
  IndexedImage c;
  ASSERT_TRUE(ReadIndexedPng(dir / "c.png", c));
  EXPECT_TRUE(std::equal(c.pixels.begin(), c.pixels.end(), zeros.Screen().begin()));
}

TEST(PointcloudRun, EmptySetsKeepTheScreenBlackAndStillPaceByTheRetrace) {
  const fs::path dir = FreshDir("empty");
  WriteFile(dir / "POINTS1.DAT", "0\r\n");
  WriteFile(dir / "points2.dat", "0\r\n");
  const ChildResult r =
      RunChild(kBinary, {"--display=none", "--keys=500:x", "--shot=499:a.png"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  IndexedImage a;
  ASSERT_TRUE(ReadIndexedPng(dir / "a.png", a));
  EXPECT_TRUE(std::all_of(a.pixels.begin(), a.pixels.end(), [](uint8_t p) { return p == 0; }));
}

TEST(PointcloudRun, FailuresStopWithTheRunTimeErrorReport) {
  struct Case {
    const char* name;
    const char* points1;  // nullptr: no file
    const char* points2;
    std::vector<std::string> options;
    int code;
    std::string cause;  // a part of the plain line before the report
  };
  const Case cases[] = {
      {"no first file", nullptr, "0\r\n", {}, 2, "cannot open POINTS1.DAT"},
      {"no second file", "1\r\n1 2 3\r\n", nullptr, {}, 2, "cannot open points2.dat"},
      {"bad token",
       "2\r\n1 2 3\r\n4,5 6\r\n",
       "0\r\n",
       {},
       106,
       "invalid number \"4,5\" in POINTS1.DAT"},
      {"bad token in second file", "0\r\n", "1\r\n1 x 3\r\n", {}, 106, "in points2.dat"},
      {"heap", "0\r\n", "0\r\n", {"--heap-limit=15000"}, 203, "out of memory"},
  };
  for (const Case& c : cases) {
    const fs::path dir = FreshDir("fail");
    if (c.points1) WriteFile(dir / "POINTS1.DAT", c.points1);
    if (c.points2) WriteFile(dir / "points2.dat", c.points2);
    std::vector<std::string> args{"--display=none", "--shot=end:end.txt", "--shot=end:end.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ChildResult r = RunChild(kBinary, args, dir);
    EXPECT_EQ(r.exit_code, c.code) << c.name;
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << c.name << ": " << r.err;
    char report[32];
    std::snprintf(report, sizeof report, "Runtime error %03d at ", c.code);
    EXPECT_TRUE(EndsWithReport(r.err, report)) << c.name << ": " << r.err;
    // Stopped before the mode set: the screen is still text, showing the report.
    TextShot end;
    ASSERT_TRUE(ReadTextShot(dir / "end.txt", end));
    EXPECT_EQ(end.lines[0].substr(0, 14), std::string(report).substr(0, 14)) << c.name;
    IndexedImage image;
    EXPECT_FALSE(ReadIndexedPng(dir / "end.png", image))
        << c.name << ": a text screen has no palette";
  }
}

TEST(PointcloudRun, CtrlBreakDuringTheAnimationLeavesGraphicsMode) {
  const fs::path dir = FreshDir("break");
  WriteFile(dir / "POINTS1.DAT", "1\r\n10 10 10\r\n");
  WriteFile(dir / "points2.dat", "1\r\n10 10 10\r\n");
  const ChildResult r =
      RunChild(kBinary, {"--display=none", "--keys=50:ctrl-break", "--shot=end:end.png"}, dir);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("^C"), std::string::npos);
  IndexedImage image;
  EXPECT_TRUE(ReadIndexedPng(dir / "end.png", image));  // still mode 13h
}

TEST(PointcloudRun, AKeyWithoutACharacterCutsEveryEndScreenLine) {
  const fs::path dir = FreshDir("fkey");
  WriteFile(dir / "POINTS1.DAT", "0\r\n");
  WriteFile(dir / "points2.dat", "0\r\n");
  const ChildResult r =
      RunChild(kBinary, {"--display=none", "--keys=10:f1", "--shot=end:end.txt"}, dir);
  ASSERT_EQ(r.exit_code, 0);
  TextShot end;
  ASSERT_TRUE(ReadTextShot(dir / "end.txt", end));
  // Each line leaves its first letter at c(24) of row 24; later lines
  // overwrite earlier ones in the same column. Nothing else is written.
  const int rows[] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  const std::string first_letters = "aQCIatWBrGMTC";  // of the lines, in call order
  std::string expected(80, ' ');
  for (size_t k = 0; k < 13; ++k)
    expected[static_cast<size_t>(demolib::FlightColumn(1, rows[k], 24) - 1)] = first_letters[k];
  EXPECT_EQ(end.lines[23], expected);
  for (int row = 0; row < 23; ++row)
    EXPECT_EQ(end.lines[static_cast<size_t>(row)], std::string(80, ' ')) << row;
}

TEST(PointcloudRun, ACountOutsideTheRangeIsToldAsGivenAndAsUsed) {
  struct Case {
    const char* count;
    const char* told;  // empty: nothing to tell
  };
  // The count keeps its low 16 bits and at most 1000 of them.
  const Case cases[] = {
      {"1500", "POINTS1.DAT gives 1500 points; reading the first 1000"},
      {"1000000000", "POINTS1.DAT gives 1000000000 points; reading the first 1000"},
      {"-1", "POINTS1.DAT gives -1 points; reading the first 1000"},
      {"66000", "POINTS1.DAT gives 66000 points; reading the first 464"},
      {"1000", ""},
  };
  for (const Case& c : cases) {
    const fs::path dir = FreshDir("count");
    std::string points = std::string(c.count) + "\r\n";
    for (int i = 0; i < 1000; ++i) points += "1 1 1\r\n";
    WriteFile(dir / "POINTS1.DAT", points);
    WriteFile(dir / "points2.dat", "0\r\n");
    const ChildResult r = RunChild(kBinary, {"--display=none", "--keys=3:x"}, dir);
    EXPECT_EQ(r.exit_code, 0) << c.count;
    if (*c.told)
      EXPECT_EQ(r.err, std::string("pointcloud: ") + c.told + "\n") << c.count;
    else
      EXPECT_EQ(r.err, "") << c.count;
  }
}

TEST(PointcloudRun, PointFilesMustBeRegularFilesAndNothingWaitsOnThem) {
  const fs::path dir = FreshDir("kinds");
  WriteFile(dir / "points2.dat", "0\r\n");
  struct Case {
    const char* name;
    void (*make)(const fs::path& path);
    const char* cause;
  };
  const Case cases[] = {
      {"a FIFO with no writer", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "cannot open POINTS1.DAT: it is a FIFO, not a regular file"},
      {"an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "cannot open POINTS1.DAT: it is a device, not a regular file"},
      {"a socket",
       [](const fs::path& p) {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(s);
       },
       "cannot open POINTS1.DAT: it is a socket, not a regular file"},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); },
       "cannot open POINTS1.DAT: it is a directory, not a regular file"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "POINTS1.DAT");
    c.make(dir / "POINTS1.DAT");
    const ChildResult r = RunChild(kBinary, {"--display=none", "--keys=3:x"}, dir);
    EXPECT_EQ(r.exit_code, 5) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, std::string("pointcloud: ") + c.cause + "\nRuntime error 005 at 0001:0001.\n")
        << c.name;
  }
}

TEST(PointcloudRun, ACaseBlindMatchPrefersTheRegularFile) {
  const fs::path dir = FreshDir("case_blind");
  // No exact name; the directory comes first in byte order.
  fs::create_directory(dir / "POINTS1.dAT");
  WriteFile(dir / "points1.dat", "0\r\n");
  WriteFile(dir / "points2.dat", "0\r\n");
  const ChildResult r = RunChild(kBinary, {"--display=none", "--keys=3:x"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(PointcloudRun, AHugeFileCostsOnlyWhatIsRead) {
  // A gigabyte that the count line does not ask for: before the number
  // reader read files whole, this run took a gigabyte of memory.
  const fs::path dir = FreshDir("huge");
  WriteFile(dir / "POINTS1.DAT", "0\r\n");
  fs::resize_file(dir / "POINTS1.DAT", uint64_t{1} << 30);  // sparse: no disk
  WriteFile(dir / "points2.dat", "0\r\n");
  const ChildResult r = RunChild(kBinary, {"--display=none", "--keys=3:x"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(r.max_rss_kb, 256 * 1024) << "the file was read whole";
}

TEST(PointcloudRun, AReadErrorNamesTheReadThatFailed) {
  // A regular file whose first read fails (its offset 0 is no mapped address).
  const fs::path dir = FreshDir("read_error");
  fs::create_symlink("/proc/self/mem", dir / "POINTS1.DAT");
  WriteFile(dir / "points2.dat", "0\r\n");
  const ChildResult r = RunChild(kBinary, {"--display=none", "--keys=3:x"}, dir);
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_EQ(r.err,
            "pointcloud: cannot read POINTS1.DAT: Input/output error\n"
            "Runtime error 100 at 0002:0001.\n");
}

TEST(PointcloudRun, ABadTokenIsShownWithItsUnprintableBytesEscaped) {
  const fs::path dir = FreshDir("bad_bytes");
  // 0x9B opens a control sequence on many terminals, as ESC [ does.
  WriteFile(dir / "POINTS1.DAT",
            "1\r\n1 2\x9b"
            "2J\x7f\xff\\ 3\r\n");
  WriteFile(dir / "points2.dat", "0\r\n");
  const ChildResult r = RunChild(kBinary, {"--display=none", "--keys=3:x"}, dir);
  EXPECT_EQ(r.exit_code, 106);
  // Reads: the count, the line skip, x, then y.
  EXPECT_EQ(r.err,
            "pointcloud: invalid number \"2\\x9B2J\\x7F\\xFF\\x5C\" in POINTS1.DAT\n"
            "Runtime error 106 at 0002:0004.\n");
}

TEST(ShippedPointFiles, AreCrLfAndWithinTheSupportedRange) {
  for (const char* name : {"POINTS1.DAT", "points2.dat"}) {
    const std::string text = ReadFile(fs::path(DEMOS_SOURCE_DIR) / "data" / name);
    ASSERT_FALSE(text.empty()) << name;
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') {
        ASSERT_GT(i, 0u);
        ASSERT_EQ(text[i - 1], '\r') << name;
        ++lines;
      }
    std::istringstream in(text);
    int count = 0;
    in >> count;
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 1000);
    EXPECT_EQ(lines, static_cast<size_t>(count) + 1) << name;
    for (int i = 0; i < count; ++i) {
      int x, y, z;
      ASSERT_TRUE(in >> x >> y >> z) << name;
      EXPECT_LE(x * x + y * y + z * z, 125 * 125) << name << " point " << i + 1;
    }
  }
}
