// The emulated machine behind the public headers: one program-wide record
// of the VGA, the text screen, the keyboard, the clock and the speaker.
// Only demolib's own sources and its tests include this header.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "demolib/vga.h"

namespace demolib::detail {

// Time is counted in units of 1/70,086,000 s, so that one retrace period is
// exactly 1,000,000 units and one millisecond exactly 70,086: both clocks
// stay integer and the headless run is exact.
using Time = int64_t;
inline constexpr Time kUnitsPerTick = 1'000'000;
inline constexpr Time kUnitsPerMs = 70'086;
inline constexpr Time kUnitsPerSecond = 70'086'000;
// Mode 13h has 449 lines per frame; the vertical retrace pulse spans 2 of
// them and the retrace clock's tick is its end.
inline constexpr Time kRetraceUnits = 2 * kUnitsPerTick / 449;

inline constexpr int64_t TickAtOrBefore(Time t) {
  return t >= 0 ? t / kUnitsPerTick : -((-t + kUnitsPerTick - 1) / kUnitsPerTick);
}

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb6&) const = default;
};

// A 6-bit DAC component as an 8-bit one: 0 stays 0 and 63 becomes 255.
inline constexpr uint8_t Expand6(uint8_t v) {
  return static_cast<uint8_t>((v & 63) << 2 | (v & 63) >> 4);
}

struct Vga {
  uint8_t mode = 3;
  uint8_t seq_index = 0;
  std::array<uint8_t, 8> seq{};
  uint8_t crtc_index = 0;
  std::array<uint8_t, 25> crtc{};
  uint8_t gc_index = 0;
  std::array<uint8_t, 9> gc{};
  std::array<Rgb6, 256> dac{};
  uint8_t dac_write_index = 0;
  uint8_t dac_write_phase = 0;  // component 0..2 of the colour being written
  std::array<uint8_t, 3> dac_latch{};
  uint8_t dac_read_index = 0;
  uint8_t dac_read_phase = 0;
};

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

struct TextScreen {
  TextScreen() { cells.fill(0x0720); }  // blank, light grey on black
  // Character in the low byte, attribute in the high byte, as at B800h.
  std::array<uint16_t, kTextColumns * kTextRows> cells{};
  int cursor_x = 0, cursor_y = 0;  // 0-based
  int win_x1 = 0, win_y1 = 0, win_x2 = kTextColumns - 1, win_y2 = kTextRows - 1;
  uint8_t text_attr = 0x07;
  uint8_t norm_attr = 0x07;
};

struct Keyboard {
  std::deque<uint16_t> queue;  // BIOS key words: scan code << 8 | character
  int pending_scan = -1;       // second code of a key without a character
  bool break_check = true;
  bool break_noted = false;
};

struct ToneEvent {
  Time time;
  uint16_t hz;  // 0: tone off
};

// A key scheduled by --keys.
struct ScheduledKey {
  int64_t tick;
  uint16_t word;      // BIOS key word
  bool ctrl_break;    // true: the Ctrl-Break press, key unused
  std::string label;  // as written on the command line
};

struct Machine {
  Vga vga;
  TextScreen text;
  Keyboard keyboard;
  Time now = 0;
  std::vector<ToneEvent> tones;
  uint16_t tone_hz = 0;
  uint32_t rand_seed = 0;
  size_t heap_used = 0;
  bool last_call_was_key_read = false;
  // When the last service call ended on the program's clock, if it was a
  // Delay or a tone change (-1 otherwise): time the platform spends inside
  // a call is not the program's.
  Time call_end = -1;
  // When the writer's last paced flight step ended (-1: none yet).
  Time flight_beat = -1;
};

Machine& M();

// The VGA's standard 256-colour palette as mode 13h loads it.
const std::array<Rgb6, 256>& DefaultPalette();
// Register values after the mode sets.
void LoadModeRegisters(Vga& vga, uint8_t mode);

// What the display shows, derived from video memory, the registers and the
// DAC (the "scanout"): in graphics modes a 320x200 picture (every second
// line of the 400-line raster), in text mode the cells and the cursor.
struct Picture {
  bool text = true;
  std::array<uint8_t, 320 * 200> pixels{};
  std::array<Rgb6, 256> palette{};
  std::array<uint16_t, kTextColumns * kTextRows> cells{};
  int cursor_x = 0, cursor_y = 0;
};
void Scanout(const Machine& m, Picture& out);

// The clock. Now() is virtual under --display=none and real otherwise.
Time Now();
// The host's monotonic clock in nanoseconds, for the backends' own timing.
int64_t MonotonicNs();
// Moves the clock to target, handling every tick passed on the way (keys
// scheduled for it, shots, presentation).
void AdvanceTo(Time target);
int64_t CurrentTick();

// Ends the run at the next service call when the host asked (window closed,
// SIGINT, SIGTERM): exit code 255.
void CheckInterrupt();
// Whether the host asked to end the run (also once the program has ended).
bool InterruptRequested();

// Acts on a Ctrl-Break noted while the break check is on.
void CheckBreak();

// Records what a service call does for the exit logic (see Host::Finish).
inline void NoteCall(bool key_read) {
  M().last_call_was_key_read = key_read;
  M().call_end = -1;
}

// Console internals: the start-of-program preparation, and a write that
// bypasses the break check (for the run-time error report).
void PrepareConsole();
void ConsoleWriteRaw(std::string_view text);

// The speaker's events go to the audio backends.
void SpeakerEvent(Time time, uint16_t hz);
// The writer's per-step pause (0 under the virtual clock).
Time FlightStepPause();
// When a key read with an empty queue should look again: the next scheduled
// key's tick (virtual clock), the next tick (real time), or -1: no key will come.
Time NextKeyTime();
// Real time: handles the ticks that have passed, without sleeping.
void PumpNow();

// Writes a line to standard error, prefixed with the program's name.
void Complain(const std::string& line);
const std::string& ProgramName();

}  // namespace demolib::detail
