// SPDX-License-Identifier: MIT
// The shared command line. Every option is documented in HelpText below.
#include "run/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "hardware/keys.h"
#include "run/host.h"
#include "run/interrupt.h"
#include "run/recording.h"

namespace demolib {
namespace {

using namespace detail;  // the scan codes

// One table serves both directions: KeyLabel looks a word up to get its name, ParseKeyList a name
// to get its word. The names must be lower case, because the parser lowers the typed key before it
// compares.
struct NamedKey {
  const char* name;
  uint16_t word;  // scan code << 8 | character
};

// Keys with a character read as that code; the others as 0, then the scan code.
constexpr NamedKey kNamedKeys[] = {
    {"space", 0x3920},        {"enter", 0x1C0D},          {"esc", 0x011B},
    {"tab", 0x0F09},          {"backspace", 0x0E08},      {"comma", 0x332C},
    {"ctrl-c", 0x2E03},       {"f1", kScanF1 << 8},       {"f2", kScanF2 << 8},
    {"f3", kScanF3 << 8},     {"f4", kScanF4 << 8},       {"f5", kScanF5 << 8},
    {"f6", kScanF6 << 8},     {"f7", kScanF7 << 8},       {"f8", kScanF8 << 8},
    {"f9", kScanF9 << 8},     {"f10", kScanF10 << 8},     {"f11", kScanF11 << 8},
    {"f12", kScanF12 << 8},   {"up", kScanUp << 8},       {"down", kScanDown << 8},
    {"left", kScanLeft << 8}, {"right", kScanRight << 8}, {"home", kScanHome << 8},
    {"end", kScanEnd << 8},   {"pgup", kScanPgUp << 8},   {"pgdn", kScanPgDn << 8},
    {"ins", kScanIns << 8},   {"del", kScanDel << 8},
};

// Reads a whole decimal number within min to max. The test against last refuses trailing text such
// as "12x", and from_chars itself refuses a leading space or plus sign and reports overflow. A
// number out of range has already been written to out, so out counts only when the result is true.
bool ParseInt(std::string_view text, int64_t min, int64_t max, int64_t& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last && out >= min && out <= max;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because tolower is undefined for a negative value, which a
  // plain char holding a byte above 127 may be.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Ignores the case of s but not of the suffix, which must be given in lower case: "A.PNG" ends
// with ".png". The length is tested first, so the subtraction cannot wrap for a short s.
bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && Lower(s.substr(s.size() - n)) == suffix;
}

// The highest tick that --keys, --shot, --dump, --stop and --pause-at accept; it lies far below
// the limit of int64_t.
constexpr int64_t kMaxTick = 1'000'000'000'000;

// "window, terminal or none", from the table of displays.
std::string DisplayNames() {
  const auto displays = host::Displays();
  std::string names;
  for (size_t i = 0; i < displays.size(); ++i) {
    // The last name gets " or " and those between get a comma. With three names, i = 1 gives ", "
    // since 2 < 3, and i = 2 gives " or " since 3 < 3 is false.
    if (i > 0) names += i + 1 < displays.size() ? ", " : " or ";
    names += displays[i].name;
  }
  return names;
}

// A key word written as 0x and four hex digits (scan code, character).
bool ParseKeyWord(const std::string& key, uint16_t& word) {
  // Exactly six characters leave four hex digits, so the value is at most 0xFFFF and the cast
  // below loses nothing. The prefix is checked and skipped by hand because from_chars does not
  // take "0x" in base 16.
  if (key.size() != 6 || key[0] != '0' || (key[1] != 'x' && key[1] != 'X')) return false;
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(key.data() + 2, key.data() + key.size(), value, 16);
  if (ec != std::errc() || ptr != key.data() + key.size()) return false;
  word = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

// Goes from the most exact label to the least: a name for the whole word, then the character
// whatever its scan code, then hex. So 0x3920 is "space" from the table and 0x1E61 is "a". The hex
// form is one that ParseKeyWord reads back.
std::string KeyLabel(uint16_t word) {
  for (const NamedKey& k : kNamedKeys)
    if (k.word == word) return k.name;
  const auto character = static_cast<uint8_t>(word & 0xFF);
  // A program reads only the character of a key that has one.
  if (character > ' ' && character < 127 && character != ',')
    return std::string(1, static_cast<char>(character));
  // Catches a space that has another scan code than the table's, such as the 0x0020 that
  // ParseKeyList makes of a literal space. The name keeps the label visible, and "comma" below
  // keeps it usable in a list split at commas.
  if (character == ' ') return "space";
  if (character == ',') return "comma";
  // Room for "0x", four digits and the terminator, seven characters in all; a 16-bit word never
  // needs more digits.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(word));
  return text;
}

// Splits the list at commas and turns each TICK:KEY item into a ScheduledKey, in the order given.
// The first bad item ends the work with error set, and out then still holds the items before it,
// so a caller must not use out after a false result.
bool ParseKeyList(const std::string& list, std::vector<ScheduledKey>& out, std::string& error) {
  out.clear();
  size_t start = 0;
  int64_t previous = 0;
  // The bound includes list.size() so that an empty last item is seen: "100:a," has size 6, start
  // becomes 6, and the empty item is refused for having no colon. An empty list is refused in the
  // same way.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(start, comma - start);
    start = comma + 1;
    const size_t colon = item.find(':');
    int64_t tick = 0;
    // The missing colon is tested first, since substr would otherwise hand the whole item to
    // ParseInt as the tick and "100" alone would pass.
    if (colon == std::string::npos ||
        !ParseInt(std::string_view(item).substr(0, colon), 0, kMaxTick, tick)) {
      error =
          "--keys: bad item \"" + item + "\" (expected TICK:KEY, for example 100:a or 250:enter)";
      return false;
    }
    // Equal ticks are allowed, so several keys can come at one tick in list order. In
    // "100:a,100:b,90:c" only the third item is refused.
    if (tick < previous) {
      error = "--keys: item \"" + item + "\" comes before the tick of the item ahead of it";
      return false;
    }
    previous = tick;
    // The split is at the first colon, so the colon key itself can be written: "100::" gives the
    // key ":". An empty key, as in "100:", falls through to the unknown-key error.
    const std::string key = item.substr(colon + 1);
    ScheduledKey scheduled{tick, 0, false, item};
    // A single printable character, 32 to 126, stands for itself, so "5" is the digit and a
    // literal space is accepted. A comma cannot arrive here because the list was split at it; it
    // is written as "comma".
    if (key.size() == 1 && key[0] > ' ' - 1 && key[0] < 127) {
      // The scan code stays 0: "a" becomes 0x0061, not the word with the scan code of its key. A
      // script that needs both bytes writes them as 0x and four digits.
      scheduled.word = static_cast<uint8_t>(key[0]);
    } else if (Lower(key) == "ctrl-break") {
      // Ctrl-Break and the capture keys leave word at 0 and are told apart by their own field, so
      // code that uses a ScheduledKey must look at ctrl_break and capture before it takes word as
      // a key.
      scheduled.ctrl_break = true;
    } else if (Lower(key) == "ctrl-f5") {
      scheduled.capture = CaptureKey::Screenshot;
    } else if (Lower(key) == "ctrl-f6") {
      scheduled.capture = CaptureKey::Sound;
    } else if (Lower(key) == "ctrl-alt-f5") {
      scheduled.capture = CaptureKey::Video;
    } else if (ParseKeyWord(key, scheduled.word)) {
    } else {
      // Reached when the text is no hex word either; ParseKeyWord in the condition above has
      // already stored the word when it is one, which is why that branch has an empty body.
      const std::string name = Lower(key);
      const auto* found = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                       [&](const NamedKey& k) { return name == k.name; });
      if (found == std::end(kNamedKeys)) {
        error = "--keys: unknown key \"" + key + "\" in item \"" + item + "\"";
        return false;
      }
      scheduled.word = found->word;
    }
    out.push_back(scheduled);
    if (comma == list.size()) break;
  }
  return true;
}

namespace {

// Each option's parser gets its value (empty for an option without one).
using OptionParser = bool (*)(const std::string& value, Options& out, std::string& error);

// One row of the option table. ParseOptions checks takes_value before it calls parse, so a parser
// that takes a value never sees an empty one. A parser returns false only after it has set error,
// which is shown as it stands.
struct OptionSpec {
  const char* name;
  bool takes_value;
  OptionParser parse;
};

// Checks the name against the host's table of displays, the same table DisplayNames lists in the
// error, so a display added there needs no change here.
bool ParseDisplay(const std::string& value, Options& out, std::string& error) {
  if (!host::FindDisplay(value)) {
    error = "--display: unknown display \"" + value + "\" (" + DisplayNames() + ")";
    return false;
  }
  out.display = value;
  return true;
}

// Splits WHEN:FILE at the first colon, so the file name may hold more of them: "100:a:b.png" is
// tick 100 and file "a:b.png". The shot goes into out only after both halves have passed.
bool ParseShot(const std::string& value, Options& out, std::string& error) {
  const size_t colon = value.find(':');
  ShotRequest shot;
  const std::string when = value.substr(0, colon);
  if (colon == std::string::npos || colon + 1 == value.size()) {
    error = "--shot: expected WHEN:FILE, for example 100:frame.png or end:screen.txt";
    return false;
  }
  shot.file = value.substr(colon + 1);
  if (when == "end") {
    // The tick keeps its default here, so at_end must be looked at before tick.
    shot.at_end = true;
  } else if (!ParseInt(when, 0, kMaxTick, shot.tick)) {
    error = "--shot: \"" + when + "\" is neither a tick number nor \"end\"";
    return false;
  }
  if (!EndsWith(shot.file, ".png") && !EndsWith(shot.file, ".txt")) {
    error = "--shot: " + shot.file + ": the file name must end in .png or .txt";
    return false;
  }
  // Appended, which makes the option repeatable. The shots stay in command-line order and are not
  // sorted by tick.
  out.shots.push_back(shot);
  return true;
}

// Works as ParseShot does, with its own list and a single suffix, .json. The two are separate
// code, so a change to the WHEN:FILE form has to be made in both.
bool ParseDump(const std::string& value, Options& out, std::string& error) {
  const size_t colon = value.find(':');
  ShotRequest dump;
  const std::string when = value.substr(0, colon);
  if (colon == std::string::npos || colon + 1 == value.size()) {
    error = "--dump: expected WHEN:FILE.json, for example 100:moment.json or end:end.json";
    return false;
  }
  dump.file = value.substr(colon + 1);
  if (when == "end") {
    dump.at_end = true;
  } else if (!ParseInt(when, 0, kMaxTick, dump.tick)) {
    error = "--dump: \"" + when + "\" is neither a tick number nor \"end\"";
    return false;
  }
  if (!EndsWith(dump.file, ".json")) {
    error = "--dump: " + dump.file + ": the file name must end in .json";
    return false;
  }
  out.dumps.push_back(dump);
  return true;
}

bool ParseSeed(const std::string& value, Options& out, std::string& error) {
  int64_t number = 0;
  // Read as 64 bits so that the range check sees the true number: 4294967295 passes, and
  // 4294967296 is refused instead of wrapping to 0 in the cast below.
  if (!ParseInt(value, 0, 0xFFFFFFFFll, number)) {
    error = "--seed: \"" + value + "\" is not a number from 0 to 4294967295";
    return false;
  }
  out.seed = static_cast<uint32_t>(number);
  return true;
}

// An option whose value is a tick.
bool ParseTick(const char* option, const std::string& value, std::optional<int64_t>& out,
               std::string& error) {
  int64_t number = 0;
  if (!ParseInt(value, 0, kMaxTick, number)) {
    error = std::string(option) + ": \"" + value + "\" is not a tick number";
    return false;
  }
  // The assignment gives the optional a value, so tick 0 asked for stays distinct from an option
  // that was not given.
  out = number;
  return true;
}

bool ParsePauseAt(const std::string& value, Options& out, std::string& error) {
  return ParseTick("--pause-at", value, out.pause_at, error);
}

bool ParseStop(const std::string& value, Options& out, std::string& error) {
  return ParseTick("--stop", value, out.stop, error);
}

bool ParseHeapLimit(const std::string& value, Options& out, std::string& error) {
  int64_t number = 0;
  if (!ParseInt(value, 0, INT64_MAX, number)) {
    error = "--heap-limit: \"" + value + "\" is not a number of bytes";
    return false;
  }
  out.heap_limit = static_cast<size_t>(number);
  return true;
}

bool ParseScale(const std::string& value, Options& out, std::string& error) {
  int64_t number = 0;
  if (!ParseInt(value, 1, 16, number)) {
    error = "--scale: \"" + value + "\" is not a whole number from 1 to 16";
    return false;
  }
  out.scale = static_cast<int>(number);
  return true;
}

bool ParseScaling(const std::string& value, Options& out, std::string& error) {
  if (value != "sharp" && value != "integer") {
    error = "--scaling: unknown scaling \"" + value + "\" (sharp or integer)";
    return false;
  }
  // Set for both words, so that a later --scaling=sharp undoes an earlier --scaling=integer.
  out.integer_scaling = value == "integer";
  return true;
}

bool ParseTerminalGraphics(const std::string& value, Options& out, std::string& error) {
  static const char* kModes[] = {"auto", "kitty", "sixels", "iterm", "symbols", "256"};
  // The comparison is by content, since value is a std::string, and it is exact: "Kitty" is
  // refused. A new mode has to be added to kModes, to the error text and to HelpText.
  if (std::find(std::begin(kModes), std::end(kModes), value) == std::end(kModes)) {
    error = "--terminal-graphics: unknown mode \"" + value +
            "\" (auto, kitty, sixels, iterm, symbols or 256)";
    return false;
  }
  out.terminal_mode = value;
  return true;
}

bool ParseTerminalQuality(const std::string& value, Options& out, std::string& error) {
  if (value != "fast" && value != "best") {
    error = "--terminal-quality: unknown quality \"" + value + "\" (fast or best)";
    return false;
  }
  out.terminal_quality = value;
  return true;
}

bool ParseAudioOut(const std::string& value, Options& out, std::string& error) {
  // Looks at the name alone; the file is not opened here, so one that cannot be written does not
  // show up as a command-line error.
  if (!EndsWith(value, ".wav")) {
    error = "--audio-out: " + value + ": the file name must end in .wav";
    return false;
  }
  out.audio_out = value;
  return true;
}

bool ParseKeys(const std::string& value, Options& out, std::string& error) {
  // ParseKeyList clears its output first, so a second --keys replaces the first list and does not
  // add to it.
  return ParseKeyList(value, out.keys, error);
}

bool ParseRecord(const std::string& value, Options& out, std::string& error) {
  if (!recorder::FormatOf(value)) {
    error = "--record: " + value + ": the file name must end in " + recorder::SuffixList();
    return false;
  }
  out.record = value;
  return true;
}

bool ParseSpeed(const std::string& value, Options& out, std::string& error) {
  // Digits with an optional decimal fraction, read by hand: the web build's
  // library has no floating-point from_chars, and strtod would follow the locale.
  uint64_t mantissa = 0, scale = 1;
  // Both flags are needed: ok falls at a bad character, and digits tells that at least one digit
  // was there, so "." is refused while ".5" and "2." are read.
  bool digits = false, point = false, ok = !value.empty();
  for (char c : value) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9' && mantissa < 100000000000000ULL) {
      // For "1.25" the mantissa ends at 125 and the scale at 100, which gives 1.25. The bound in
      // the condition above keeps the mantissa under 10^15, which a double holds exactly; a digit
      // past it makes the number invalid and is not rounded away.
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (point) scale *= 10;
      digits = true;
    } else {
      // Signs, exponents, spaces, a second point and a decimal comma all end up here, so "1e1" and
      // "+2" are refused.
      ok = false;
    }
  }
  double speed = static_cast<double>(mantissa) / static_cast<double>(scale);
  // Written as negated comparisons so that a quotient that is not a number would fail them too.
  // Both ends are allowed: 0.125 and 8 pass.
  if (!ok || !digits || !(speed >= 0.125) || !(speed <= 8)) {
    error = "--speed: \"" + value + "\" is not a number from 0.125 to 8";
    return false;
  }
  out.speed = speed;
  return true;
}

// ParseOptions looks names up here by exact match, so an abbreviation such as --disp is unknown.
// The flag parsers return the value of their assignment, which is true and so also reports
// success. A new option needs its row here and its text in HelpText.
constexpr OptionSpec kOptions[] = {
    {"--help", false, [](const std::string&, Options& o, std::string&) { return o.help = true; }},
    {"-h", false, [](const std::string&, Options& o, std::string&) { return o.help = true; }},
    {"--version", false,
     [](const std::string&, Options& o, std::string&) { return o.version = true; }},
    {"--display", true, ParseDisplay},
    {"--keys", true, ParseKeys},
    {"--shot", true, ParseShot},
    {"--seed", true, ParseSeed},
    {"--dump", true, ParseDump},
    {"--study", false, [](const std::string&, Options& o, std::string&) { return o.study = true; }},
    {"--stop", true, ParseStop},
    {"--pause-at", true, ParsePauseAt},
    {"--heap-limit", true, ParseHeapLimit},
    {"--scale", true, ParseScale},
    {"--fullscreen", false,
     [](const std::string&, Options& o, std::string&) { return o.fullscreen = true; }},
    {"--square-pixels", false,
     [](const std::string&, Options& o, std::string&) { return o.square_pixels = true; }},
    {"--scaling", true, ParseScaling},
    {"--terminal-graphics", true, ParseTerminalGraphics},
    {"--terminal-quality", true, ParseTerminalQuality},
    {"--audio-out", true, ParseAudioOut},
    {"--mute", false, [](const std::string&, Options& o, std::string&) { return o.mute = true; }},
    {"--record", true, ParseRecord},
    {"--replay", true,
     [](const std::string& v, Options& o, std::string&) {
       // Only stored: ParseOptions has made sure that the value is not empty, and the file is not
       // read at this point.
       o.replay = v;
       return true;
     }},
    {"--save-replay", true,
     [](const std::string& v, Options& o, std::string&) {
       o.save_replay = v;
       return true;
     }},
    {"--speed", true, ParseSpeed},
    {"--capture-dir", true,
     [](const std::string& v, Options& o, std::string&) {
       o.capture_dir = v;
       return true;
     }},
};

}  // namespace

// As getopt_long reads them: an option's value after "=" or as the next
// argument (whatever it starts with), and "--" ends the options.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error) {
  // Starts from the defaults, so nothing set in out beforehand survives. After a failure out holds
  // whatever the options ahead of the bad one have set.
  out = Options{};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      // A "--" in last place is accepted and changes nothing; anything after it is refused, since
      // the program has no positional arguments.
      if (i + 1 < argc) {
        error = "unexpected argument \"" + std::string(argv[i + 1]) +
                "\" (the program takes options only)";
        return false;
      }
      break;
    }
    // Splits at the first equals sign, so a value may contain others: "--shot=end:a=b.png" has the
    // value "end:a=b.png".
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const bool has_value = eq != std::string::npos;
    std::string value = has_value ? arg.substr(eq + 1) : "";
    const auto* spec = std::find_if(std::begin(kOptions), std::end(kOptions),
                                    [&](const OptionSpec& o) { return name == o.name; });
    if (spec == std::end(kOptions)) {
      // A lone "-" counts as an unknown option. The test for an empty argument comes first because
      // arg[0] means something only when there is a character to look at.
      if (!arg.empty() && arg[0] == '-')
        error = "unknown option " + name;
      else
        error = "unexpected argument \"" + arg + "\" (the program takes options only)";
      return false;
    }
    // The increment consumes the next argument, so in "--shot --mute" the word --mute is taken as
    // the value. With "--stop=" has_value is true, so the next argument is left alone and the
    // empty value is refused below.
    if (spec->takes_value && !has_value && i + 1 < argc) value = argv[++i];
    // One test covers three cases: the option stands last with nothing after it, its "=" has
    // nothing behind it, or the next argument is an empty string.
    if (spec->takes_value && value.empty()) {
      error = "option " + name + " needs a value (" + name + "=VALUE or " + name + " VALUE)";
      return false;
    }
    // Tests for the "=" and not for the text after it, so "--mute=" is refused as well.
    if (!spec->takes_value && has_value) {
      error = "option " + name + " takes no value";
      return false;
    }
    if (!spec->parse(value, out, error)) return false;
  }
  // Each option has been checked by itself; whether options go together, such as --replay with
  // --keys, is not looked at here.
  return true;
}

namespace {

// Words filled into lines of at most 79 columns.
// The retrace rate as --help writes it ("70.086"), from the clock's constant.
std::string RetraceRate() {
  char text[16];
  // The division gives the whole part and the remainder the thousandths. The padding to three
  // digits matters: 70086 gives 70 and 86, which without it would read 70.86.
  std::snprintf(text, sizeof text, "%d.%03d", kTicksPerKilosecond / 1000,
                kTicksPerKilosecond % 1000);
  return text;
}

// Puts words on a line until the next would not fit, then starts another. A word longer than the
// width gets a line of its own, unbroken. The result ends in one newline, even for empty input.
std::string Fill(const std::string& words) {
  constexpr size_t kWidth = 79;
  std::string out, line;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    start = end + 1;
    // Two spaces in a row give an empty word; skipping it keeps an extra space out of the line.
    if (word.empty()) continue;
    // The 1 is the space before the word: 70 columns and a word of 8 make 79 and fit, a word of 9
    // starts a new line. An empty line is never written out, so an overlong first word gets no
    // blank line ahead of it.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line + "\n";
}

}  // namespace

// Joins fixed raw strings with parts chosen by uses and by the recorder in this build. The option
// tables are laid out by hand; only the two closing paragraphs go through Fill. The choice by uses
// affects the help alone: ParseOptions accepts --seed and --heap-limit whatever uses says.
std::string HelpText(const std::string& program, const ProgramUses& uses) {
  // The raw strings print as they stand, so their lines must start at the left edge; indenting
  // them like code would show in the help.
  std::string text = "Usage: " + program + R"( [OPTION]...
A VGA demonstration. Any key ends the animation; the end screen follows.
An option's value follows it after = or as the next argument (--stop=700 or
--stop 700); -- ends the options.

Display:
  --display=MODE        window, terminal or none (headless, for tests and
                        capture). Default: a window when a desktop is there,
                        else the terminal when run in one.
  --scale=N             window of N times 320x240, the 4:3 screen (with
                        --square-pixels N times 320x200); default the largest
                        that fits the desktop. The window can be resized.
  --fullscreen          start in desktop fullscreen (Alt+Enter toggles)
  --square-pixels       show 320x200 with square pixels instead of the
                        4:3 shape of a VGA monitor
  --scaling=S           sharp (default): the picture fills the screen area,
                        every pixel the same size, only the seams blended;
                        integer: whole multiples of each pixel only, nearest
                        neighbour, black bars where they do not fill it
  --terminal-graphics=MODE
                        auto, kitty, sixels, iterm, symbols or 256 (terminal
                        display; auto detects what the terminal supports)
  --terminal-quality=Q  fast (default) or best: how symbols are worked out;
                        best searches libchafa's symbols for every cell
                        that is not exactly one, for several times the CPU
Sound:
  --audio-out=FILE.wav  also write the speaker to FILE (48 kHz mono 16-bit)
  --mute                no sound device
Capture:
)";
  // Available is asked first and wins; HasPlugin then decides only which reason is given for the
  // formats that are not there.
  text += recorder::Recorder::Available()
              ? R"(  --record=FILE         record the run, every retrace tick a frame ()" +
                    RetraceRate() + R"(
                        a second) with the speaker: .mkv lossless (PNG,
                        FLAC), .mp4 (H.264, AAC), .webm (VP9, Opus), .apng,
                        .gif (every second tick), or .wav/.flac sound only
)"
          : recorder::Recorder::HasPlugin()
              ? R"(  --record=FILE         record the run's speaker (.wav, 48 kHz mono 16-bit);
                        the package vgademos-recorder adds .mkv, .mp4, .webm,
                        .apng, .gif and .flac, and the video key (not installed)
)"
              : R"(  --record=FILE         record the run's speaker (.wav, 48 kHz mono 16-bit);
                        video and .flac are not in this build, which was made
                        without FFmpeg, nor is the video key
)";
  text += R"(  --capture-dir=DIR     where Ctrl+F5 (screenshot: the exact picture and a
                        1600x1200 4:3 one), Ctrl+F6 (sound, .wav) and
                        Ctrl+Alt+F5 or Ctrl+Shift+F5 (video, .mp4) write;
                        default the pictures folder's vgademos folder (that
                        of $XDG_PICTURES_DIR or ~/.config/user-dirs.dirs),
                        else ${XDG_DATA_HOME:-~/.local/share}/vgademos/captures
Scripted runs (any display; exact under --display=none):
  --keys=LIST           comma-separated TICK:KEY items, ticks ascending; the
                        key is queued when retrace tick TICK ()" +
          RetraceRate() + R"( a second)
                        happens. KEY is a printable character other than a
                        comma, or one of: space enter esc tab backspace comma
                        ctrl-c ctrl-break f1..f12 up down left right home end
                        pgup pgdn ins del, 0xSSCC (a BIOS key word in hex:
                        scan code, character), or a capture key: ctrl-f5
                        ctrl-f6 ctrl-alt-f5. Headless, a key read with no
                        key left to come gets Enter.
  --shot=WHEN:FILE      write the screen at tick WHEN (a number, or "end")
                        to FILE: .png (graphics: 320x200 palette picture;
                        text: 720x400 picture) or .txt (the text screen and
                        its attributes). Repeatable.
  --dump=WHEN:FILE.json write the moment at tick WHEN (a number, or "end") to
                        FILE: the palette, the pixels, the registers by
                        name, the program's own state, the speaker and the
                        keys waiting, as JSON. Repeatable.
  --study               in a window or web page, show the study view beside
                        the picture from the start (F2 while paused
                        toggles it)
  --stop=TICK           end the run when tick TICK happens (exit status 0),
                        leaving on the display what a shot of TICK shows
  --pause-at=TICK       in a window, terminal or web page, start paused at
                        tick TICK (the run goes there first, silently)
)";
  if (uses.random)
    text += "  --seed=N              seed the random generator with N instead of the clock\n";
  // The seed is mentioned only for a program that uses random numbers, here and in the --seed line
  // above.
  text += uses.random
              ? R"(  --save-replay=FILE    when the run ends, however it ends, write its seed,
                        its keys with their ticks and its last tick to FILE
  --replay=FILE         run the seed and keys FILE holds, up to its last
                        tick (no --seed or --keys with it)
)"
              : R"(  --save-replay=FILE    when the run ends, however it ends, write its keys
                        with their ticks and its last tick to FILE
  --replay=FILE         run the keys FILE holds, up to its last tick (no
                        --keys with it)
)";
  // The limits are typed out here and in the error of ParseSpeed, apart from the numbers it
  // compares with, so all three must change together.
  text += R"(  --speed=F             run the clock at F times its rate in real time,
                        0.125 to 8 (Ctrl+minus, Ctrl+plus and Ctrl+0 change
                        it in a window or terminal)
)";
  if (uses.heap) text += "  --heap-limit=BYTES    let allocations beyond BYTES in all fail\n";
  text += R"(  -h, --help            show this help and exit
  --version             show the version and exit

)";
  // The leading std::string makes the plus signs join text; two bare literals could not be added.
  // The seconds come from kShutdownBoundMs by whole division, 2000 giving 2, so a bound that is
  // not a full second would be shown cut down.
  text += Fill(std::string("Keys: in a window ") +
               (uses.break_check ? "Ctrl+Pause is Ctrl-Break, which ends the program, and "
                                 : "Ctrl+Pause is Ctrl-Break, read as a key (code 3), and ") +
               "Pause halts the program until the next key; while paused Right and Left "
               "step a tick, Shift+Right and Shift+Left a second, Home goes back to the "
               "start, and the title says the tick; Ctrl+minus, Ctrl+plus and Ctrl+0 "
               "change the speed. In a terminal Ctrl+\\ is Ctrl-Break, Ctrl+S is Pause, "
               "Ctrl+_ (Ctrl+minus), Ctrl+^ and Ctrl+] change the speed, Ctrl+C is an "
               "ordinary key (code 3), and Ctrl+C "
               "twice within a second ends the run at once (as closing a window does). "
               "Headless, a run without --keys animates until it is interrupted. An "
               "interrupted run that has not ended " +
               std::to_string(kShutdownBoundMs / 1000) +
               " seconds later is stopped; a second "
               "SIGINT or SIGTERM stops it at once.");
  text += "\n";
  // The file errors are put in front of this text, which leaves 203 last and the codes in
  // ascending order.
  std::string errors = "203 out of memory";
  if (uses.files)
    errors =
        "2 file not found, 3 path not found, 5 access denied or not a regular file, "
        "100 read error, 106 invalid number, " +
        errors;
  // The codes are plain text here, so a change to the exit constants has to be repeated by hand.
  text += Fill(std::string("Exit status: 0 after a normal run; 255 after ") +
               (uses.break_check ? "Ctrl-Break or " : "") +
               "an interruption (window closed, Ctrl+C twice in a terminal, SIGINT, SIGTERM, "
               "SIGHUP); the run-time error code after a failure (" +
               errors +
               "); 64 for a bad command line; 65 for a replay file refused (another "
               "program's, of a newer format, damaged or unreadable); 69 when no display is "
               "available; 73 when a shot, a dump, the sound file or a recording cannot be written "
               "or a shot's or a dump's tick is never reached; "
               "74 when the display was lost during the run (X server or compositor gone, "
               "terminal hung up).");
  return text;
}

}  // namespace demolib
