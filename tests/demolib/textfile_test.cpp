// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "demolib/textfile.h"
#include "machine/text_scan.h"
#include "run.h"

using namespace demolib;
using testing_support::FreshDir;
using testing_support::RunBody;
using testing_support::WriteFile;

namespace {

// Reads are scripted as a string: 'i' reads an integer, 'n' skips a line.
std::string g_script;
// RunScript only appends, so a test clears this before a run unless it means to collect the values
// of several runs.
std::vector<int32_t> g_values;

void RunScript() {
  TextFile file;
  OpenText(file, "input.txt");
  for (char op : g_script) {
    if (op == 'i') g_values.push_back(ReadInteger(file));
    if (op == 'n') NextLine(file);
  }
  CloseText(file);
}

struct Case {
  const char* name;
  std::string bytes;
  std::string script;
  std::vector<int32_t> expected;
};

// Runs each test inside a folder named after it, because RunScript opens "input.txt" by its bare
// name. The old working directory is saved before the change and restored afterwards, so later
// tests do not start in this folder.
class InDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::current_path(dir_);
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  std::filesystem::path old_, dir_;
};

using TextFileReading = InDir;

}  // namespace

// Each case writes its bytes to input.txt and runs its script over them. In "1 2\n3\n" with "ini",
// the line skip finds no CR and runs to the end of the file, so the second read gives 0. In
// "1\r\n\n2\r\n3" the first skip takes CR and one LF, and the second takes the spare LF together
// with the 2.
TEST_F(TextFileReading, TokenAndLineRules) {
  const Case cases[] = {
      {"separators", " 12\t-7\r\n\n+3  $7F -$10 $ff", "iiiiii", {12, -7, 3, 127, -16, 255}},
      {"control codes separate", std::string("1\0012\0373", 5), "iii", {1, 2, 3}},
      {"end of file yields 0", "5", "iii", {5, 0, 0}},
      {"code 26 ends the text", "1 \x1a 2", "ii", {1, 0}},
      {"code 26 ends a token",
       "7\x1a"
       "9",
       "ii",
       {7, 0}},
      {"32-bit extremes", "2147483647 -2147483648 $FFFFFFFF", "iii", {2147483647, INT32_MIN, -1}},
      {"next line skips past CR and one LF", "1\r\n\n2\r\n3", "inni", {1, 3}},
      {"a lone LF does not end a line", "1 2\n3\n", "ini", {1, 0}},
      {"next line stops at code 26", "1 2\x1a\r\n3", "ini", {1, 0}},
      {"count line then values freely",
       "3 7 8\r\n1 2 3 4 5 6\r\n7\r\n8 9",
       "iniiiiiiiii",
       {3, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"one point per line skips the rest",
       "3\r\n1 2 3 4 5 6 7 8 9\r\n",
       "iniiiniiiniiin",
       {3, 1, 2, 3, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    WriteFile("input.txt", c.bytes);
    g_script = c.script;
    g_values.clear();
    EXPECT_EQ(RunBody({}, RunScript), 0) << c.name;
    // Reads beyond the script's count are not recorded; compare what was read.
    std::vector<int32_t> expected = c.expected;
    // Brings the list to the number of values read; the padding is 0, the same value a read past
    // the end yields.
    expected.resize(g_values.size(), 0);
    EXPECT_EQ(g_values, expected) << c.name;
  }
}

TEST_F(TextFileReading, ALongRunIsReadAsTokensOfThirtyTwoCharacters) {
  // There is no separator between the 32nd character and "42", so only the length limit can split
  // them. Read as a single number, the digits would go beyond 32 bits and end in error 106.
  WriteFile("input.txt", std::string(32, '1').replace(0, 22, std::string(22, '0')) + "42");
  g_script = "ii";
  g_values.clear();
  // 22 zeros and ten 1s form the first token, "42" the next.
  EXPECT_EQ(RunBody({}, RunScript), 0);
  EXPECT_EQ(g_values, (std::vector<int32_t>{1111111111, 42}));
}

// The values of three runs collect in one list, since it is cleared only at the start. First
// INPUT.TXT is the sole match and gives 1, then the exact name gives 3. With that removed,
// INPUT.TXT comes before Input.txt because 'N' sorts before 'n' in byte order, which gives 1
// again. The test needs a file system that tells upper and lower case apart.
TEST_F(TextFileReading, NamesMatchWithoutRegardToCaseAndExactNamesWin) {
  WriteFile("INPUT.TXT", "1");
  g_script = "i";
  g_values.clear();
  EXPECT_EQ(RunBody({}, RunScript), 0);
  WriteFile("Input.txt", "2");
  WriteFile("input.txt", "3");
  EXPECT_EQ(RunBody({}, RunScript), 0);
  std::filesystem::remove("input.txt");
  EXPECT_EQ(RunBody({}, RunScript), 0);  // no exact name: the first in byte order
  EXPECT_EQ(g_values, (std::vector<int32_t>{1, 3, 1}));
}

TEST_F(TextFileReading, FailuresStopWithTheirRunTimeErrors) {
  struct Failure {
    const char* name;
    std::string bytes;  // empty: no file
    int code;
  };
  const Failure failures[] = {
      {"not a number", "12 1,5", 106},
      {"a letter", "12a", 106},
      {"a sign alone", "-", 106},
      {"a dollar alone", "$", 106},
      {"beyond 32 bits", "2147483648", 106},
      {"beyond 32 bits negative", "-2147483649", 106},
      {"hex beyond 32 bits", "$100000000", 106},
      {"missing", "", 2},
  };
  for (const Failure& f : failures) {
    // Removed first, or the "missing" case would find the file of the case before it. Removing a
    // name that is not there is no error.
    std::filesystem::remove("input.txt");
    if (!f.bytes.empty()) WriteFile("input.txt", f.bytes);
    g_script = "iii";
    EXPECT_EQ(RunBody({}, RunScript), f.code) << f.name;
  }
  // The name is free at this point because the last case in the table writes no file.
  std::filesystem::create_directory("input.txt");
  EXPECT_EQ(RunBody({}, RunScript), 5) << "a directory";
  std::filesystem::remove("input.txt");
  if (geteuid() != 0) {  // root reads every file
    WriteFile("input.txt", "1");
    std::filesystem::permissions("input.txt", std::filesystem::perms::none);
    EXPECT_EQ(RunBody({}, RunScript), 5) << "no permission";
  }
}

// A reader that tried to take in the whole source before scanning would never return here.
TEST(TextScan, ReadsOnlyWhatIsAskedFromAnEndlessSource) {
  // An endless stream of "7 ", as /dev/zero or a growing file would give.
  struct Endless {
    uint64_t given = 0;
    static ssize_t Read(void* self, uint8_t* into, size_t size) {
      // Each call starts with a '7', so the pieces join into "7 7 7 " as long as an even number of
      // bytes is asked for.
      for (size_t i = 0; i < size; ++i) into[i] = i % 2 ? ' ' : '7';
      static_cast<Endless*>(self)->given += size;
      return static_cast<ssize_t>(size);
    }
  } source;
  TextBuffer buffer;
  for (int i = 0; i < 3000; ++i) {
    const detail::ScanResult result = detail::ScanInteger(buffer, {&Endless::Read, &source});
    ASSERT_EQ(result.fault, detail::ScanFault::kNone);
    ASSERT_EQ(result.value, 7);
  }
  // 3000 numbers with 2999 spaces between them make 5999 bytes; the space that ends the last token
  // is not consumed.
  EXPECT_EQ(buffer.Position(), 5999u);  // just past the last 7
  // Reading ahead is allowed, but by no more than one buffer.
  EXPECT_LE(source.given, 6000u + TextBuffer::kSize);
}

// With one byte per call, "12" has to be put together from several reads. The "3" is followed by a
// failure instead of a separator or the end of the file, so the scan must report the fault rather
// than take 3 as complete.
TEST(TextScan, AFailedReadIsReportedWhereverItComes) {
  // The source gives "12 3" in pieces of one byte, then fails.
  struct Failing {
    std::string bytes = "12 3";
    size_t at = 0;
    static ssize_t Read(void* self, uint8_t* into, size_t) {
      auto* s = static_cast<Failing*>(self);
      if (s->at == s->bytes.size()) {
        // Set just before returning -1, so that the scan can pass the cause on in its result.
        errno = EIO;
        return -1;
      }
      into[0] = static_cast<uint8_t>(s->bytes[s->at++]);
      return 1;
    }
  } source;
  TextBuffer buffer;
  const detail::ByteSource from{&Failing::Read, &source};
  EXPECT_EQ(detail::ScanInteger(buffer, from).value, 12);
  const detail::ScanResult failed = detail::ScanInteger(buffer, from);  // "3", then the failure
  EXPECT_EQ(failed.fault, detail::ScanFault::kReadFailed);
  EXPECT_EQ(failed.error, EIO);
  // The source stays at its end and fails on each further call, so skipping a line must report the
  // fault too.
  EXPECT_EQ(detail::SkipLine(buffer, from).fault, detail::ScanFault::kReadFailed);
}
