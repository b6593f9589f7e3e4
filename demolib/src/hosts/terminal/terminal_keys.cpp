// SPDX-License-Identifier: MIT
// Terminal key decoding. Terminals send printable keys as their characters
// (UTF-8), control keys as control codes, and cursor, editing and function
// keys as escape sequences in a few dialects (xterm's CSI and SS3 forms,
// the VT220 "CSI n ~" form, the Linux console's "CSI [ A"). Modifiers on
// those sequences are ignored, as the programs only tell keys apart, but
// for the host's capture keys: Ctrl+F5, Ctrl+F6, Ctrl+Alt+F5, Ctrl+Shift+F5.
#include "hosts/terminal/terminal_keys.h"

#include <algorithm>

#include "hardware/cp437.h"
#include "hardware/keys.h"

namespace demolib::terminal {
namespace {

constexpr uint8_t kEsc = 0x1B;

// Scan codes of the US keyboard for the printable characters 32..126.
constexpr uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

using namespace detail;  // the scan codes of keys without a character

// Shift+Tab reads as 0, then Tab's scan code.
constexpr uint8_t kShiftTab = 0x0F;

KeyEvent Char(uint8_t character, uint8_t scan) { return {false, character, scan}; }
KeyEvent Extended(uint8_t scan) { return {false, 0, scan}; }

// A single byte below 128 that is not the start of a sequence.
KeyEvent Speed(TimelineKey key) {
  KeyEvent event;
  event.timeline = key;
  return event;
}

// The speed key of a character reported with Ctrl (CSI u, or xterm's
// modifyOtherKeys CSI 27;m;c ~); none for others.
std::optional<TimelineKey> CtrlSpeedKey(int character) {
  switch (character) {
    case '-': return TimelineKey::Slower;
    case '+':
    case '=': return TimelineKey::Faster;
    case '0': return TimelineKey::NormalSpeed;
    default: return std::nullopt;
  }
}

KeyEvent FromByte(uint8_t b) {
  switch (b) {
    case 0x1C: return {true, 0, 0};                // Ctrl+\ : Ctrl-Break
    case 0x13: return {false, 0, 0, false, true};  // Ctrl+S (XOFF, "stop"): Pause
    case 0x7F:
    case 0x08: return Char(8, 0x0E);  // Backspace, in both forms
    case 0x09: return Char(9, 0x0F);
    case 0x0D: return Char(13, 0x1C);
    case 0x0A: return Char(10, 0x1C);  // Ctrl+J, as Ctrl+Enter reads
    case 0x00:
      return Extended(0x03);  // Ctrl+@ (Ctrl+2)
    // The host's speed keys, which the program never sees.
    case 0x1D: return Speed(TimelineKey::NormalSpeed);  // Ctrl+]
    case 0x1E: return Speed(TimelineKey::Faster);       // Ctrl+^ (Ctrl+6)
    case 0x1F: return Speed(TimelineKey::Slower);       // Ctrl+_ (Ctrl+minus)
    default: break;
  }
  if (b >= 1 && b <= 26) return Char(b, kPrintableScan['a' + b - 1 - 32]);  // Ctrl+letter
  return Char(b, kPrintableScan[b - 32]);
}

// The key of "CSI n ~"; 0 when the number names none.
uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11: return kScanF1;
    case 12: return kScanF2;
    case 13: return kScanF3;
    case 14: return kScanF4;
    case 15: return kScanF5;
    case 17: return kScanF6;
    case 18: return kScanF7;
    case 19: return kScanF8;
    case 20: return kScanF9;
    case 21: return kScanF10;
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return 0;
  }
}

// The key of a sequence ending in a letter (CSI or SS3); 0 for none.
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return kScanF1;
    case 'Q': return kScanF2;
    case 'R': return kScanF3;
    case 'S': return kScanF4;
    case 'Z': return kShiftTab;
    default: return 0;
  }
}

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that
// cannot start one.
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// An escape sequence cut short: after the timeout it was typed by hand,
// so the Esc key, and the bytes after it decode on their own.
size_t Unfinished(bool timed_out, std::vector<KeyEvent>& out) {
  if (!timed_out) return 0;
  out.push_back(Char(27, 0x01));
  return 1;
}

// A character typed as UTF-8, p starting with its lead byte.
size_t DecodeUtf8(const std::string& p, bool timed_out, std::vector<KeyEvent>& out) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(p[i]); };
  const size_t length = Utf8Length(at(0));
  if (length == 0) return 1;  // stray continuation or invalid byte
  if (p.size() < length) return timed_out ? p.size() : 0;
  uint32_t cp = at(0) & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((at(k) & 0xC0) != 0x80) return k;  // broken: drop what was read
    cp = cp << 6 | (at(k) & 0x3F);
  }
  // Characters of code page 437 above 127 are typed as their codes.
  if (const int code = Cp437Code(cp); code >= 0x80)
    out.push_back(Char(static_cast<uint8_t>(code), 0));
  return length;
}

// A CSI sequence, p starting with Esc [: parameter bytes 0x30..0x3F,
// intermediate bytes 0x20..0x2F, one final byte 0x40..0x7E.
size_t DecodeCsi(const std::string& p, bool timed_out, std::vector<KeyEvent>& out) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(p[i]); };
  size_t i = 2;
  int first_number = -1;
  int modifiers = 0;  // the second number: 1 + Shift 1, Alt 2, Ctrl 4
  int third = 0;      // modifyOtherKeys: the character
  int field = 0;
  while (i < p.size() && at(i) >= 0x20 && at(i) <= 0x3F) {
    const uint8_t c = at(i);
    if (c >= '0' && c <= '9' && field == 0)
      first_number = (first_number < 0 ? 0 : first_number) * 10 + (c - '0');
    else if (c >= '0' && c <= '9' && field == 1)
      modifiers = std::min(modifiers * 10 + (c - '0'), 99);
    else if (c >= '0' && c <= '9' && field == 2)
      third = std::min(third * 10 + (c - '0'), 9999);
    else
      ++field;
    if (first_number > 9999) first_number = 9999;
    ++i;
  }
  if (i == p.size()) return Unfinished(timed_out, out);
  const uint8_t final = at(i);
  if (final < 0x40 || final > 0x7E) return i;  // malformed: drop the start
  const int held = modifiers > 0 ? modifiers - 1 : 0;
  const bool ctrl = (held & 4) != 0, alt = (held & 2) != 0, shift = (held & 1) != 0;
  const int reported = final == 'u'                         ? first_number
                       : final == '~' && first_number == 27 ? third
                                                            : -1;
  if (const auto speed = ctrl && !alt ? CtrlSpeedKey(reported) : std::nullopt) {
    out.push_back(Speed(*speed));
  } else if (final == '~' && ctrl && (first_number == 15 || (first_number == 17 && !alt))) {
    KeyEvent capture;
    capture.capture = first_number == 17 ? CaptureKey::Sound
                      : (alt || shift)   ? CaptureKey::Video
                                         : CaptureKey::Screenshot;
    out.push_back(capture);
  } else if (final == '~') {
    if (const uint8_t key = TildeKey(first_number)) out.push_back(Extended(key));
  } else if (const uint8_t key = LetterKey(static_cast<char>(final))) {
    KeyEvent event = Extended(key);
    // (only the steps of the timeline need it)
    event.shift = shift && (key == kScanRight || key == kScanLeft);
    out.push_back(event);
  }
  return i + 1;
}

}  // namespace

KeyEvent KeyDecoder::CtrlC() {
  if (ctrl_c_seen_ && now_ - ctrl_c_ms_ <= kQuitWindowMs) {
    ctrl_c_seen_ = false;
    return {false, 0, 0, true};
  }
  ctrl_c_seen_ = true;
  ctrl_c_ms_ = now_;
  return FromByte(0x03);
}

size_t KeyDecoder::DecodeOne(bool timed_out, std::vector<KeyEvent>& out) {
  const std::string& p = pending_;
  const auto at = [&](size_t i) { return static_cast<uint8_t>(p[i]); };
  const uint8_t b = at(0);
  if (b != 0x03) ctrl_c_seen_ = false;  // the quit is two Ctrl+C in a row
  if (b >= 0x80) return DecodeUtf8(p, timed_out, out);
  if (b == 0x03) {
    out.push_back(CtrlC());
    return 1;
  }
  if (b != kEsc) {
    out.push_back(FromByte(b));
    return 1;
  }
  // An escape: the Esc key, or the start of a sequence.
  if (p.size() < 2) return Unfinished(timed_out, out);
  const uint8_t second = at(1);
  if (second == 'O') {  // SS3: one letter follows
    if (p.size() < 3) return Unfinished(timed_out, out);
    const char final = static_cast<char>(at(2));
    if (final == 'M')
      out.push_back(Char(13, 0x1C));  // keypad Enter
    else if (const uint8_t key = LetterKey(final))
      out.push_back(Extended(key));
    return 3;
  }
  if (second == '[') {
    if (p.size() >= 3 && at(2) == '[') {  // the Linux console's F1..F5
      if (p.size() < 4) return Unfinished(timed_out, out);
      const uint8_t final = at(3);
      if (final >= 'A' && final <= 'E')
        out.push_back(Extended(static_cast<uint8_t>(kScanF1 + (final - 'A'))));
      return 4;
    }
    return DecodeCsi(p, timed_out, out);
  }
  // Esc followed by anything else (Esc pressed twice, or Alt+key): the Esc
  // key, and the rest decodes on its own.
  out.push_back(Char(27, 0x01));
  return 1;
}

void KeyDecoder::Feed(const char* data, size_t size, int64_t now_ms, std::vector<KeyEvent>& out) {
  if (size == 0) return;
  pending_since_ = now_ = now_ms;
  pending_.append(data, size);
  while (!pending_.empty()) {
    const size_t used = DecodeOne(false, out);
    if (used == 0) break;
    pending_.erase(0, used);
  }
}

void KeyDecoder::Flush(int64_t now_ms, std::vector<KeyEvent>& out) {
  if (pending_.empty() || now_ms - pending_since_ < kEscapeTimeoutMs) return;
  now_ = now_ms;
  while (!pending_.empty()) pending_.erase(0, DecodeOne(true, out));
}

}  // namespace demolib::terminal
