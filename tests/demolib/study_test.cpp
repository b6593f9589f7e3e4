// SPDX-License-Identifier: MIT
// --dump: the moment's JSON against the shot of the same tick, the
// program's own state from tick to tick, the comparison with the tick
// before, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "picture/palette.h"
#include "run.h"

namespace {

using namespace testing_support;

// Just enough JSON for the dump: objects, arrays, strings (with \uXXXX
// below 256), integers, true, false, null.
struct Json {
  // Null is the default, so a value that was never filled in, a JSON null and a missing key all
  // look the same to a test.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  // Holds booleans too: true is read as 1 and false stays 0, so the tests can check a flag through
  // this field.
  int64_t number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;
  // The map sorts its keys, so this list is what lets a test compare the written order or count
  // the entries.
  std::vector<std::string> order;  // the object's keys as written
  // A missing key gives one shared Null value instead of an exception, so lookups can be chained:
  // dump["a"]["b"] with no "a" ends at number 0 and empty text. Where 0 or Null would pass by
  // accident, a test has to check the kind as well.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    const auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
  }
};

class JsonReader {
 public:
  // Only a reference is kept, so the text must outlive the reader. ReadDump builds the reader and
  // calls Read in one expression, which keeps even a temporary string alive long enough.
  explicit JsonReader(const std::string& s) : s_(s) {}
  bool Read(Json& out) {
    if (!Value(out)) return false;
    Space();
    // Only white space may follow the value; anything else left over fails the whole read.
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
      ++i_;
  }
  // Moves on only after a full match, so Value can try one word after another from the same
  // position.
  bool Literal(const char* word) {
    const std::string w = word;
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  bool Str(std::string& out) {
    // Indexing a const string at its size gives a null character, so text that ends early fails
    // this comparison, and the similar ones in Value, as a plain mismatch.
    if (s_[i_] != '"') return false;
    for (++i_; i_ < s_.size() && s_[i_] != '"'; ++i_) {
      if (s_[i_] != '\\') {
        out += s_[i_];
        continue;
      }
      const char e = s_[++i_];
      if (e == 'n') {
        out += '\n';
      } else if (e == 'u') {
        const int code = std::stoi(s_.substr(i_ + 1, 4), nullptr, 16);
        // Each escape becomes a single byte of the string, so a code above 255 has no place to go
        // and is refused.
        if (code > 255) return false;
        out += static_cast<char>(code);
        i_ += 4;
      } else {
        out += e;
      }
    }
    // The loop ends on the closing quote or at the end of the text. The first case steps past the
    // quote and succeeds; the second is an unterminated string and fails.
    return i_++ < s_.size();
  }
  bool Value(Json& out) {
    Space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      out.kind = Json::Object;
      ++i_;
      Space();
      if (s_[i_] == '}') return ++i_, true;
      for (;;) {
        Space();
        std::string key;
        if (!Str(key)) return false;
        Space();
        if (s_[i_++] != ':') return false;
        // Has to come before the next line, where fields[key] creates the entry and would make
        // every key look like a repeat.
        if (out.fields.count(key)) return false;  // a key twice
        if (!Value(out.fields[key])) return false;
        out.order.push_back(key);
        Space();
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        // Without a comma the object must close here. A trailing comma is refused as well: the
        // loop goes round and Str finds '}' where a quote should be.
        return s_[i_++] == '}';
      }
    }
    if (c == '[') {
      out.kind = Json::Array;
      ++i_;
      Space();
      if (s_[i_] == ']') return ++i_, true;
      for (;;) {
        // The element is added first and parsed in place. Nested values grow only their own lists,
        // so the reference to the last item stays valid during the recursion.
        out.items.emplace_back();
        if (!Value(out.items.back())) return false;
        Space();
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        return s_[i_++] == ']';
      }
    }
    if (c == '"') return out.kind = Json::String, Str(out.text);
    if (Literal("true")) return out.kind = Json::Bool, out.number = 1, true;
    if (Literal("false")) return out.kind = Json::Bool, true;
    // The kind is already Null by default, so nothing needs setting.
    if (Literal("null")) return true;
    size_t used = 0;
    out.kind = Json::Number;
    try {
      // 24 characters are enough for any int64_t, which takes at most 20 with its sign. A stray
      // character or an overflow throws and becomes a failed read. A fraction such as 1.5 stops
      // after the 1, and the caller then refuses the ".5".
      out.number = std::stoll(s_.substr(i_, 24), &used);
    } catch (...) {
      return false;
    }
    i_ += used;
    return used > 0;
  }
  const std::string& s_;
  size_t i_ = 0;
};

Json ReadDump(const std::filesystem::path& path) {
  Json json;
  EXPECT_TRUE(JsonReader(ReadFile(path)).Read(json)) << path;
  return json;
}

// Collects six bits a character and emits a byte whenever eight are there. "TQ==" gives 19 and 16,
// so bits is 1232 with count 12; shifting right by 4 leaves 77, 'M'. The '=' ends the loop and the
// four spare bits are dropped.
std::vector<uint8_t> Unbase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) break;
    // Old bits fall off the top of the unsigned value, which does no harm: fewer than eight are
    // ever still waiting.
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

std::string Binary(const std::string& program) {
  return std::string(DEMOS_BINARY_DIR "/") + program + "/" + program;
}

std::filesystem::path DirFor(const std::string& program, const std::string& name) {
  const auto dir = FreshDir(name);
  // This program gets its two data files copied into the directory its run is given; the others
  // start with an empty choice of inputs.
  if (program == "pointcloud")
    for (const char* file : {"POINTS1.DAT", "points2.dat"})
      std::filesystem::copy_file(std::filesystem::path(DEMOS_SOURCE_DIR "/data") / file,
                                 dir / file);
  return dir;
}

// The dump of a tick is the shot of that tick: every pixel index and every
// colour, or the text screen byte for byte; and the registers say the mode
// the picture is in.
TEST(Dump, AgreesWithTheShotOfTheSameTick) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    // A tick number or the word "end", pasted unchanged into both options so that dump and shot
    // name the same moment.
    const char* when;
    // Both the expected text of the dump's mode and the switch for the checks below: "80x25 text"
    // selects the text comparison, and "blocks" the unchained register values.
    const char* mode;
  };
  const Case cases[] = {
      {"pointcloud", {"--keys=400:a"}, "250", "320x200, 256 colours"},
      {"plasmascroll", {"--seed=7", "--keys=400:a"}, "333", "80x50 blocks, 256 colours"},
      {"glowblobs", {"--keys=400:a"}, "390", "320x200, 256 colours"},
      // The end screens, in text mode.
      {"plasmascroll", {"--seed=7", "--keys=30:a"}, "end", "80x25 text"},
      {"glowblobs", {"--keys=200:a"}, "395", "80x25 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " at " + c.when);
    const auto dir = DirFor(c.program, "dump_shot");
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--display=none");
    const std::string when = c.when;
    const bool text = std::string(c.mode) == "80x25 text";
    args.push_back("--dump=" + when + ":moment.json");
    args.push_back("--shot=" + when + (text ? ":shot.txt" : ":shot.png"));
    const ChildResult run = RunChild(Binary(c.program), args, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Json dump = ReadDump(dir / "moment.json");
    // "end" is no number, so std::stoll would throw on it.
    if (when != "end") {
      EXPECT_EQ(dump["tick"].number, std::stoll(when));
    }
    EXPECT_EQ(dump["mode"].text, c.mode);
    const Json& palette = dump["palette"];
    // Fatal on failure, because the colour loop below indexes all 256 entries.
    ASSERT_EQ(palette.items.size(), 256u);
    if (text) {
      EXPECT_EQ(dump["pixels"].kind, Json::Null);
      EXPECT_EQ(dump["text"].text, ReadFile(dir / "shot.txt"));
      EXPECT_EQ(dump["mode_number"].number, 3);
      continue;
    }
    IndexedImage shot;
    ASSERT_TRUE(ReadIndexedPng(dir / "shot.png", shot));
    EXPECT_EQ(Unbase64(dump["pixels"].text), shot.pixels);
    for (int i = 0; i < 256; ++i) {
      const Json& rgb = palette.items[i];
      ASSERT_EQ(rgb.items.size(), 3u);
      const demolib::detail::Rgb6 c6{static_cast<uint8_t>(rgb.items[0].number),
                                     static_cast<uint8_t>(rgb.items[1].number),
                                     static_cast<uint8_t>(rgb.items[2].number)};
      const demolib::detail::Rgb8 c8 = demolib::detail::ToRgb8(c6);
      // A component above 63 has a bit outside the mask, so the two sides differ: 64 & 63 is 0,
      // not 64.
      EXPECT_EQ(c6.r | c6.g | c6.b, (c6.r | c6.g | c6.b) & 63) << i;
      // The shot's palette is flat, three bytes a colour, so colour 2 starts at byte 6.
      EXPECT_EQ(c8.r, shot.palette[3 * i]) << i;
      EXPECT_EQ(c8.g, shot.palette[3 * i + 1]) << i;
      EXPECT_EQ(c8.b, shot.palette[3 * i + 2]) << i;
    }
    // The block mode is mode 13h with eight scan lines a row, unchained.
    const Json& regs = dump["registers"];
    EXPECT_EQ(dump["mode_number"].number, 0x13);
    const bool blocks = std::string(c.mode).find("blocks") != std::string::npos;
    // The low five bits hold the scan lines per row less one: 7 means eight lines, and 1 means
    // mode 13h's doubled lines. The mask keeps the register's other flags out of the comparison.
    EXPECT_EQ(regs["crtc"]["maximum_scan_line"].number & 0x1F, blocks ? 7 : 1);
    // Bit 3 is the chain-4 flag, set in mode 13h and cleared for the block mode.
    EXPECT_EQ((regs["sequencer"]["memory_mode"].number & 0x08) != 0, !blocks);
    for (const char* group : {"sequencer", "crtc", "graphics", "dac", "status"})
      EXPECT_EQ(regs[group].kind, Json::Object) << group;
    EXPECT_EQ(regs["crtc"].order.size(), 26u);  // the index and 25 registers
    EXPECT_EQ(dump["speaker"]["on"].kind, Json::Bool);
  }
}

// The program's own state moves from one animation tick to the next, as the
// effect does, and the comparison with the tick before names what moved.
TEST(Dump, ProgramStateChangesFromTickToTick) {
  struct Case {
    const char* program;
    int tick;
    // Names such as "Blobs[1].Phase" are single flat keys of the program object, looked up whole
    // and not as a path.
    std::vector<const char*> moving;  // fields that change every frame
  };
  const Case cases[] = {
      {"pointcloud", 150, {"FrameCount", "AngleX", "AngleY", "AngleZ", "OffsetZ", "CycleFrame"}},
      {"plasmascroll", 150, {"FrameCount", "PhaseA", "PhaseC"}},
      {"glowblobs", 150, {"FrameCount", "Blobs[1].Phase", "Blobs[4].EraserPhase"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const auto dir = DirFor(c.program, "dump_ticks");
    // Both dumps come from one run, a tick apart, so the second one's "changed" section can be
    // checked against the first.
    const std::string a = std::to_string(c.tick), b = std::to_string(c.tick + 1);
    const ChildResult run =
        RunChild(Binary(c.program),
                 {"--display=none", "--seed=3", "--stop=" + std::to_string(c.tick + 2),
                  "--dump=" + a + ":a.json", "--dump=" + b + ":b.json"},
                 dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Json first = ReadDump(dir / "a.json"), second = ReadDump(dir / "b.json");
    const Json &p = first["program"], &q = second["program"];
    ASSERT_EQ(p.kind, Json::Object);
    EXPECT_EQ(p.order, q.order);
    EXPECT_EQ(q["FrameCount"].number, p["FrameCount"].number + 1);
    std::vector<std::string> changed;
    for (const Json& name : second["changed"]["program"].items) changed.push_back(name.text);
    for (const char* field : c.moving) {
      // A misspelt or dropped field would read as 0, so the kind is checked before the values.
      ASSERT_EQ(p[field].kind, Json::Number) << field;
      EXPECT_NE(p[field].number, q[field].number) << field;
      EXPECT_NE(std::find(changed.begin(), changed.end(), field), changed.end()) << field;
    }
    // Every name the comparison gives did change, and the pixels it counts
    // are the pixels that differ.
    for (const std::string& name : changed) EXPECT_NE(p[name].number, q[name].number) << name;
    EXPECT_EQ(second["changed"]["since_tick"].number, c.tick);
    const auto before = Unbase64(first["pixels"].text), after = Unbase64(second["pixels"].text);
    ASSERT_EQ(before.size(), 64000u);
    int differ = 0;
    for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
    EXPECT_EQ(second["changed"]["pixels"].number, differ);
    // Without this, two identical pictures and a count of 0 would pass.
    EXPECT_GT(differ, 0);
    std::vector<int64_t> colours;
    for (const Json& i : second["changed"]["palette"].items) colours.push_back(i.number);
    for (int i = 0; i < 256; ++i) {
      bool same = true;
      for (int k = 0; k < 3; ++k)
        same = same && first["palette"].items[i].items[k].number ==
                           second["palette"].items[i].items[k].number;
      // Checks both directions: a colour is listed exactly when at least one of its three
      // components moved.
      EXPECT_EQ(!same, std::find(colours.begin(), colours.end(), i) != colours.end()) << i;
    }
  }
}

// The keys waiting: plasmascroll leaves the key that ends its loop queued
// while it fades out.
TEST(Dump, KeysWaitingAndTheSpeaker) {
  const auto dir = FreshDir("dump_keys");
  const ChildResult run = RunChild(Binary("plasmascroll"),
                                   {"--display=none", "--seed=1", "--keys=100:x,101:enter",
                                    "--dump=100:before.json", "--dump=120:fading.json"},
                                   dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The dump of a tick is taken before the keys of that tick, as a shot is.
  EXPECT_TRUE(ReadDump(dir / "before.json")["keys"].items.empty());
  const Json fading = ReadDump(dir / "fading.json");
  ASSERT_EQ(fading["keys"].items.size(), 2u);
  EXPECT_EQ(fading["keys"].items[0].text, "x");
  EXPECT_EQ(fading["keys"].items[1].text, "enter");
  // Shows that tick 120 really falls within the fade, which is when the keys should still be
  // waiting.
  EXPECT_GT(fading["program"]["FadeLevel"].number, 0);
  EXPECT_FALSE(fading["speaker"]["on"].number);
}

TEST(Dump, BadInput) {
  const auto dir = FreshDir("dump_bad");
  // A tick never reached: nothing written, said, 73; the other dumps stand.
  ChildResult r =
      RunChild(Binary("glowblobs"),
               {"--display=none", "--stop=50", "--dump=40:ok.json", "--dump=999:never.json"}, dir);
  // 73 is the sysexits code for an output that can't be created; the refused command lines below
  // give 64, the code for wrong usage.
  EXPECT_EQ(r.exit_code, 73);
  EXPECT_NE(r.err.find("no dump written to never.json: the run ended at tick 50"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "ok.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "never.json"));
  // A name that cannot be written: 73, one line, no temporary left.
  r = RunChild(Binary("glowblobs"), {"--display=none", "--stop=5", "--dump=3:no/such/dir.json"},
               dir);
  EXPECT_EQ(r.exit_code, 73);
  // Counting newlines pins the message to a single line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("no/such/dir.json"), std::string::npos) << r.err;
  // The command line.
  struct Refusal {
    std::vector<std::string> args;
    const char* says;
  };
  const Refusal refusals[] = {
      {{"--display=none", "--dump=5:moment.png"}, "must end in .json"},
      {{"--display=none", "--dump=soon:moment.json"}, "neither a tick number"},
      {{"--display=none", "--dump=5:"}, "expected WHEN:FILE.json"},
      {{"--display=none", "--study"}, "--study needs a window"},
      {{"--display=terminal", "--study"}, "--study needs a window"},
  };
  for (const Refusal& refusal : refusals) {
    r = RunChild(Binary("glowblobs"), refusal.args, dir);
    // The offending option is the last argument in each case, so it names the case when a check
    // fails.
    EXPECT_EQ(r.exit_code, 64) << refusal.args.back();
    EXPECT_NE(r.err.find(refusal.says), std::string::npos) << r.err;
  }
  // Every run of this test shares the directory, so this one sweep covers the failed writes and
  // the refusals together.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

}  // namespace
