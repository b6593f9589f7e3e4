// SPDX-License-Identifier: MIT
// Moments of a run: the machine, the picture and the program's own state at
// a tick, for --dump (JSON, written whole on the run's thread) and for a
// display's study view (a few times a second while running, at every step
// and seek). The tick before is kept only while a view or a dump needs it.
#include "run/study.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "demolib/study.h"
#include "run/clock.h"
#include "run/messages.h"
#include "run/output_file.h"
#include "run/shots.h"
#include "run/state.h"
#include "run/timeline.h"

namespace demolib {
namespace {
// Samples the emulated machine at a tick into a moment, marks what differs from the tick before,
// and hands the result to a JSON dump or the display. StudyTick drives this while the program runs
// and StudyPaused while it is held, both through Take, which keeps two moments in one shared Study
// and swaps them. StudyNextTick tells a jumping clock which ticks must not be skipped, so that a
// comparison has its predecessor. StartStudy has to come first, since it empties the shared state
// and sets the flag that callers test; EndDumps comes last and settles the dumps still open.
StudyNamer g_namer = nullptr;
}  // namespace

// Holds for the moments taken from here on and is not reset by StartStudy. With nullptr the
// program part of a moment is empty.
void SetStudyNamer(StudyNamer namer) { g_namer = namer; }

namespace detail {

// The tick handler and the pause loop test this before calling in here; StudyTick itself does not,
// so a new caller must test it too.
bool g_study_active = false;

namespace {

using host::StudyField;
using host::StudyMoment;
using host::StudyRegister;

// Indexed by register number while TakeMoment loops over the machine's own array, so this table
// needs a name for each register there. The names go into the JSON as keys without escaping and
// must stay free of quotes and backslashes.
constexpr const char* kSequencerNames[8] = {
    "reset",       "clocking_mode", "map_mask",  "character_map_select",
    "memory_mode", "index_05h",     "index_06h", "index_07h"};
constexpr const char* kCrtcNames[25] = {"horizontal_total",
                                        "end_horizontal_display",
                                        "start_horizontal_blanking",
                                        "end_horizontal_blanking",
                                        "start_horizontal_retrace",
                                        "end_horizontal_retrace",
                                        "vertical_total",
                                        "overflow",
                                        "preset_row_scan",
                                        "maximum_scan_line",
                                        "cursor_start",
                                        "cursor_end",
                                        "start_address_high",
                                        "start_address_low",
                                        "cursor_location_high",
                                        "cursor_location_low",
                                        "vertical_retrace_start",
                                        "vertical_retrace_end",
                                        "vertical_display_end",
                                        "offset",
                                        "underline_location",
                                        "start_vertical_blanking",
                                        "end_vertical_blanking",
                                        "mode_control",
                                        "line_compare"};
constexpr const char* kGraphicsNames[9] = {"set_reset",     "enable_set_reset", "color_compare",
                                           "data_rotate",   "read_map_select",  "graphics_mode",
                                           "miscellaneous", "color_dont_care",  "bit_mask"};

// The program's names, into the moment's fields, reusing their strings.
class FieldCollector final : public StudyNames {
 public:
  // Takes the list by reference and overwrites it from the front, so the strings of an earlier
  // moment keep their storage.
  explicit FieldCollector(std::vector<StudyField>& fields) : fields_(fields) {}
  // Cuts off fields left from an earlier moment that had more of them. The list has its right
  // length only once the collector is gone, and a collector that was given nothing empties it.
  ~FieldCollector() { fields_.resize(count_); }
  void Number(std::string_view name, int64_t value) override { Add(name, value, false); }
  void Flag(std::string_view name, bool value) override { Add(name, value ? 1 : 0, true); }

 private:
  // Fields keep the order in which the program names them, and CompareMoments relies on that order
  // from one tick to the next.
  void Add(std::string_view name, int64_t value, bool flag) {
    if (count_ == fields_.size()) fields_.emplace_back();
    StudyField& field = fields_[count_++];
    if (field.name != name) field.name.assign(name);
    field.value = value;
    field.flag = flag;
    // The field may be a reused one still carrying the mark of an older comparison.
    field.changed = false;
  }
  std::vector<StudyField>& fields_;
  size_t count_ = 0;
};

// Describes the mode from the registers rather than the mode number alone, because a program can
// reprogram mode 13h into other shapes.
std::string ModeWords(const Vga& vga) {
  if (vga.mode != 0x13) return "80x25 text";
  const bool chain4 = (vga.seq[kSeqMemoryMode] & kMemoryModeChain4) != 0;
  const uint8_t max_scan_line = vga.crtc[kCrtcMaxScanLine];
  // Scan lines per row: the register's field counts from zero, and the double-scan bit doubles the
  // result. A field of 3 without doubling gives 4 lines, so 400 / 4 = 100 rows, which is "80x100
  // blocks" when chain-4 is off.
  const int lines =
      ((max_scan_line & kMaxScanLineMask) + 1) * ((max_scan_line & kMaxScanLineDouble) ? 2 : 1);
  const int rows = 400 / std::max(lines, 1);
  if (!chain4 && rows < kPictureHeight)
    return "80x" + std::to_string(rows) + " blocks, 256 colours";
  if (rows == kPictureHeight) return "320x200, 256 colours";
  return "320x" + std::to_string(rows) + " rows, 256 colours";
}

// The moments of the view and the dumps: the tick last taken and the one
// before it, swapped rather than copied.
struct Study {
  // Both stay null until a moment is first needed, so a run without dumps or a shown view
  // allocates neither.
  std::unique_ptr<StudyMoment> now, before;
  int64_t shown_tick = -1;  // the view's moment, and whether it was paused
  bool shown_paused = false;
  // Far enough back that the first view is due at once, while subtracting it from the current time
  // cannot overflow as INT64_MIN itself could.
  int64_t last_show_ns = INT64_MIN / 2;
};

// The one instance outlives a run, which is why StartStudy has to clear it.
Study& S() {
  static Study study;
  return study;
}

// Asked afresh each time, since a view can be opened or closed during the run; a run without a
// display counts as not shown.
bool ViewShown() {
  const Run& run = R();
  return run.out.display && run.out.display->StudyShown();
}

// StudyTick asks this for n and also for n + 1, the latter to learn whether n will be needed as a
// predecessor.
bool DumpDue(int64_t n) {
  for (const ShotRequest& dump : R().options.dumps)
    if (!dump.at_end && !dump.taken && dump.tick == n) return true;
  return false;
}

// A pause takes precedence over a seek. At half speed the result reads "running, speed 0.5x"; at
// exactly 1 the speed is left out.
std::string TimelineWords(bool paused) {
  const Run& run = R();
  std::string words = paused ? "paused" : Seeking() ? "seeking" : "running";
  if (run.timeline.speed != 1.0) {
    char speed[32];
    std::snprintf(speed, sizeof speed, ", speed %gx", run.timeline.speed);
    words += speed;
  }
  return words;
}

void WriteDump(ShotRequest& dump, const StudyMoment& moment) {
  std::string error;
  const std::string json = MomentJson(moment);
  OutputFile file;
  // The calls short-circuit: nothing is committed unless the file was opened and the whole text
  // written.
  if (!file.Open(dump.file, error) || !file.Write(json.data(), json.size(), error) ||
      !file.Commit(error)) {
    Complain(error);
    R().out.failed = true;
  }
  // Set after a failure too, so the dump is not tried again and EndDumps does not report it a
  // second time; the failure lives on in out.failed.
  dump.taken = true;
}

// The moment of tick n in S().now, the one before kept when it was n - 1.
StudyMoment& Take(int64_t n) {
  Study& s = S();
  if (!s.now) s.now = std::make_unique<StudyMoment>();
  if (!s.before) s.before = std::make_unique<StudyMoment>();
  // A moment already held for n is returned as it was taken, not sampled again. Otherwise the swap
  // makes the last moment the earlier one and recycles the oldest one's buffers.
  if (s.now->tick != n) {
    std::swap(s.now, s.before);
    TakeMoment(n, *s.now);
  }
  // The test for n > 0 matters because -1 marks an empty or discarded moment, and at tick 0 that
  // would pass for the tick before.
  if (s.before->tick == n - 1 && n > 0)
    CompareMoments(*s.before, *s.now);
  else
    s.now->has_previous = false;
  return *s.now;
}

// Needs a display, which callers establish through ViewShown. The tick and pause state noted here
// let StudyPaused skip a repeat, and the time noted here spaces the views of a running program.
void ShowView(StudyMoment& moment, bool paused) {
  Study& s = S();
  moment.timeline = TimelineWords(paused);
  s.shown_tick = moment.tick;
  s.shown_paused = paused;
  s.last_show_ns = MonotonicNs();
  // Built only on request, as it encodes the whole picture; it must be in place before the moment
  // is handed over.
  if (R().out.display->StudyJson()) moment.json = MomentJson(moment);
  R().out.display->ShowStudy(moment);
}

// Appends to out. Three bytes become four digits, and a remainder of one or two bytes is padded:
// the single byte 0xFF gives "/w==".
void Base64(const uint8_t* data, size_t size, std::string& out) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + (size + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for sizes 0 and 1.
  for (; i + 2 < size; i += 3) {
    const uint32_t v = static_cast<uint32_t>(data[i]) << 16 | data[i + 1] << 8 | data[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  if (i < size) {
    const uint32_t v = static_cast<uint32_t>(data[i]) << 16 | (i + 1 < size ? data[i + 1] << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < size ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
}

void JsonString(std::string_view text, std::string& out) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20 || u >= 0x7F) {
      // The text screen's code page: each byte as the code it is, so that
      // the field reads as the .txt shot's bytes (Latin-1 numbering).
      char escape[8];
      // Six characters and the terminator, which fit the eight bytes.
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

// The moment passed in is usually a recycled one, so each part is overwritten or cleared here. A
// new field of the moment that is filled elsewhere needs its reset here as well.
void TakeMoment(int64_t tick, StudyMoment& out) {
  const Machine& m = M();
  const Vga& vga = m.vga;
  out.tick = tick;
  out.mode = vga.mode;
  out.mode_words = ModeWords(vga);
  // Drawn into the moment's own picture, which therefore still stands for comparison when the next
  // tick is taken.
  Scanout(vga, m.text, FrameBuffer, out.picture);
  std::vector<StudyRegister>& regs = out.registers;
  // Registers are pushed in the same order each time, because CompareMoments matches them by
  // position. Those of one group must also stay together, or MomentJson would open the same group
  // twice.
  regs.clear();
  regs.push_back({"sequencer", "index", vga.seq_index});
  for (size_t i = 0; i < vga.seq.size(); ++i)
    regs.push_back({"sequencer", kSequencerNames[i], vga.seq[i]});
  regs.push_back({"crtc", "index", vga.crtc_index});
  for (size_t i = 0; i < vga.crtc.size(); ++i) regs.push_back({"crtc", kCrtcNames[i], vga.crtc[i]});
  regs.push_back({"graphics", "index", vga.gc_index});
  for (size_t i = 0; i < vga.gc.size(); ++i)
    regs.push_back({"graphics", kGraphicsNames[i], vga.gc[i]});
  regs.push_back({"dac", "write_index", vga.dac_write_index});
  regs.push_back({"dac", "write_phase", vga.dac_write_phase});
  regs.push_back({"dac", "latch_red", vga.dac_latch[0]});
  regs.push_back({"dac", "latch_green", vga.dac_latch[1]});
  regs.push_back({"dac", "read_index", vga.dac_read_index});
  regs.push_back({"dac", "read_phase", vga.dac_read_phase});
  // What a read of 3DAh gives at the tick (the retrace has just ended).
  const bool retrace = InRetrace(tick * kUnitsPerTick);
  regs.push_back(
      {"status", "input_status_1", retrace ? kStatusRetrace | kStatusDisplayDisabled : 0});
  {
    // The inner scope ends the collector, and with it trims the list, as soon as the program has
    // given its names.
    FieldCollector names(out.program);
    if (g_namer) g_namer(names);
  }
  out.tone_hz = m.tone_hz;
  out.keys.clear();
  for (const uint16_t word : m.keyboard.queue) out.keys.push_back(KeyLabel(word));
  // The results of a comparison start out blank; CompareMoments fills them in when the tick before
  // is known.
  out.has_previous = false;
  out.colour_changed.fill(false);
  out.last_changed_colour = -1;
  out.written.clear();
  out.pixels_written = 0;
  out.timeline.clear();
}

// Expects both moments complete and before to be of the preceding tick, which Take checks. Running
// it again on the same pair gives the same result.
void CompareMoments(const StudyMoment& before, StudyMoment& now) {
  now.has_previous = true;
  for (size_t i = 0; i < now.registers.size() && i < before.registers.size(); ++i)
    now.registers[i].changed = now.registers[i].value != before.registers[i].value;
  // Fields are matched by position while the names agree.
  for (size_t i = 0; i < now.program.size(); ++i)
    now.program[i].changed = i >= before.program.size() ||
                             before.program[i].name != now.program[i].name ||
                             before.program[i].value != now.program[i].value;
  now.last_changed_colour = -1;
  for (int i = 0; i < 256; ++i) {
    now.colour_changed[i] = !(now.picture.palette[i] == before.picture.palette[i]);
    // The loop goes upwards, so the last assignment leaves the highest changed index.
    if (now.colour_changed[i]) now.last_changed_colour = i;
  }
  now.pixels_written = 0;
  // In text mode the count is of character cells, and the per-pixel map is left empty.
  if (now.picture.text) {
    now.written.clear();
    for (size_t i = 0; i < now.picture.cells.size(); ++i)
      now.pixels_written += now.picture.cells[i] != before.picture.cells[i];
    return;
  }
  now.written.resize(now.picture.pixels.size());
  // Coming from a text screen there are no pixels to compare with, so the whole picture counts as
  // written.
  const bool comparable = !before.picture.text;
  for (size_t i = 0; i < now.picture.pixels.size(); ++i) {
    const bool changed = !comparable || now.picture.pixels[i] != before.picture.pixels[i];
    now.written[i] = changed;
    now.pixels_written += changed;
  }
}

std::string MomentJson(const StudyMoment& moment) {
  std::string out;
  // A 320x200 picture at one byte a pixel takes 85,336 Base64 digits, so this usually spares
  // regrowing the string.
  out.reserve(100000);
  out += "{\n  \"tick\": " + std::to_string(moment.tick);
  out += ",\n  \"mode\": ";
  JsonString(moment.mode_words, out);
  out += ",\n  \"mode_number\": " + std::to_string(moment.mode);
  out += ",\n  \"palette\": [";
  for (int i = 0; i < 256; ++i) {
    const Rgb6& c = moment.picture.palette[i];
    out += i % 8 == 0 ? "\n    " : " ";
    out +=
        "[" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + "]";
    if (i < 255) out += ",";
  }
  out += "\n  ]";
  if (moment.picture.text) {
    out += ",\n  \"pixels\": null,\n  \"text\": ";
    JsonString(TextDump(moment.picture), out);
    out += ",\n  \"cursor\": [" + std::to_string(moment.picture.cursor_x) + ", " +
           std::to_string(moment.picture.cursor_y) + "]";
  } else {
    out += ",\n  \"pixels\": \"";
    Base64(moment.picture.pixels.data(), moment.picture.pixels.size(), out);
    out += "\",\n  \"text\": null";
  }
  out += ",\n  \"registers\": {";
  // The group currently open, null before the first one. A change of group closes the old object
  // and opens the next, so the flat list becomes nested objects.
  const char* group = nullptr;
  for (const StudyRegister& reg : moment.registers) {
    // Compared by content, since equal literals need not share an address.
    if (!group || std::string_view(group) != reg.group) {
      out += group ? "\n    },\n    \"" : "\n    \"";
      out += reg.group;
      out += "\": {";
      group = reg.group;
    } else {
      out += ",";
    }
    out += "\n      \"";
    out += reg.name;
    out += "\": " + std::to_string(reg.value);
  }
  if (group) out += "\n    }";
  out += "\n  },\n  \"program\": {";
  for (size_t i = 0; i < moment.program.size(); ++i) {
    const StudyField& field = moment.program[i];
    out += i ? ",\n    " : "\n    ";
    JsonString(field.name, out);
    out += ": ";
    // Flags are stored as 0 or 1 and turn back into JSON booleans here.
    out += field.flag ? (field.value ? "true" : "false") : std::to_string(field.value);
  }
  out += moment.program.empty() ? "}" : "\n  }";
  out += ",\n  \"speaker\": {\"on\": ";
  out += moment.tone_hz ? "true" : "false";
  out += ", \"hz\": " + std::to_string(moment.tone_hz) + "}";
  out += ",\n  \"keys\": [";
  for (size_t i = 0; i < moment.keys.size(); ++i) {
    if (i) out += ", ";
    JsonString(moment.keys[i], out);
  }
  out += "]";
  // Without a predecessor "changed" is null, which a reader can tell apart from empty lists
  // meaning that nothing changed.
  if (moment.has_previous) {
    out += ",\n  \"changed\": {\n    \"since_tick\": " + std::to_string(moment.tick - 1);
    out += ",\n    \"registers\": [";
    bool first = true;
    for (const StudyRegister& reg : moment.registers)
      if (reg.changed) {
        // Joined as group and name, such as "sequencer.map_mask", because "index" occurs in
        // several groups.
        out += first ? "\"" : ", \"";
        out += reg.group;
        out += ".";
        out += reg.name;
        out += "\"";
        first = false;
      }
    out += "],\n    \"palette\": [";
    first = true;
    for (int i = 0; i < 256; ++i)
      if (moment.colour_changed[i]) {
        out += (first ? "" : ", ") + std::to_string(i);
        first = false;
      }
    out += "],\n    \"program\": [";
    first = true;
    for (const StudyField& field : moment.program)
      if (field.changed) {
        if (!first) out += ", ";
        JsonString(field.name, out);
        first = false;
      }
    out += "],\n    ";
    out += moment.picture.text ? "\"cells\": " : "\"pixels\": ";
    out += std::to_string(moment.pixels_written) + "\n  }";
  } else {
    out += ",\n  \"changed\": null";
  }
  out += "\n}\n";
  return out;
}

void StartStudy() {
  Run& run = R();
  Study& s = S();
  s.now.reset();
  s.before.reset();
  s.shown_tick = -1;
  s.shown_paused = false;
  s.last_show_ns = INT64_MIN / 2;
  // Asks whether the display has a view at all, not whether it is open, so that one opened later
  // in the run still works.
  g_study_active = !run.options.dumps.empty() || (run.out.display && run.out.display->StudyView());
}

void StudyTick(int64_t n, bool present) {
  Run& run = R();
  Study& s = S();
  // A seek back starts over: what was kept is of the later ticks.
  if (s.now && s.now->tick >= n) s.now->tick = -1;
  if (s.before && s.before->tick >= n) s.before->tick = -1;
  const bool dump = DumpDue(n);
  const bool view = ViewShown();
  // The view keeps every tick (for the changes of the one it shows), a
  // dump the tick before its own.
  if (!dump && !view && !DumpDue(n + 1)) return;
  StudyMoment& moment = Take(n);
  // Several dumps may ask for the same tick; they are all written from the one moment.
  if (dump)
    for (ShotRequest& request : run.options.dumps)
      if (!request.at_end && !request.taken && request.tick == n) WriteDump(request, moment);
  // While running, a few times a second; a seek's or a step's arrival
  // always.
  constexpr int64_t kViewPeriodNs = 250'000'000;
  // Under the virtual clock (the page's scripted runs) the view shows the
  // tick the run stops at.
  const bool arrived = (Seeking() && run.timeline.seek_target == n) || run.options.stop == n;
  // A seek shows nothing on its way, and a tick that is not presented is passed over. The arrival
  // ignores the 250 ms spacing, and a stop that is not set never equals n.
  if (view &&
      (arrived || (present && !Seeking() && MonotonicNs() - s.last_show_ns >= kViewPeriodNs)))
    ShowView(moment, false);
}

void StudyPaused() {
  if (!g_study_active || !ViewShown()) return;
  Study& s = S();
  const int64_t tick = R().moment.tick;
  // The pause loop comes by about every 10 ms, so an unchanged view is not built and sent again.
  if (s.shown_tick == tick && s.shown_paused) return;
  // Reuses the moment of this tick if one was taken. If the view was opened during the pause, the
  // machine is sampled now, and the changes are known only if the tick before happens to be held.
  ShowView(Take(tick), true);
}

int64_t StudyNextTick(int64_t after) {
  const Run& run = R();
  int64_t next = INT64_MAX;
  for (const ShotRequest& dump : run.options.dumps)
    if (!dump.at_end && !dump.taken) {
      // Asks for the predecessor first, then the dump's own tick. For a dump at 50, after = 10
      // gives 49 and after = 49 gives 50; for a dump at 11, after = 10 gives 11 at once.
      if (dump.tick - 1 > after)
        next = std::min(next, dump.tick - 1);
      else if (dump.tick > after)
        next = std::min(next, dump.tick);
    }
  // A seek shows the changes of the tick it arrives at.
  if (Seeking() && run.timeline.seek_target - 1 > after && ViewShown())
    next = std::min(next, run.timeline.seek_target - 1);
  // Only the tick before the stop is added here, as NextEventTick already includes the stop
  // itself.
  if (run.options.stop && *run.options.stop - 1 > after && ViewShown())
    next = std::min(next, *run.options.stop - 1);
  return next;
}

void EndDumps() {
  Run& run = R();
  for (ShotRequest& dump : run.options.dumps)
    if (dump.at_end && !dump.taken) {
      // The final screen, compared with the last tick handled when that
      // was taken.
      Study& s = S();
      if (!s.now) s.now = std::make_unique<StudyMoment>();
      if (!s.before) s.before = std::make_unique<StudyMoment>();
      std::swap(s.now, s.before);
      // Sampled directly, because Take would return a moment already held for this tick and miss
      // what was drawn since.
      TakeMoment(run.moment.tick, *s.now);
      WriteDump(dump, *s.now);
    }
  // The dumps at the end are settled by now, so what remains untaken had a tick the run did not
  // handle. Each one fails the run.
  for (const ShotRequest& dump : run.options.dumps)
    if (!dump.taken) {
      run.out.failed = true;
      Complain("no dump written to " + dump.file + ": the run ended at tick " +
               std::to_string(run.moment.tick) + ", before tick " + std::to_string(dump.tick));
    }
}

}  // namespace detail
}  // namespace demolib
