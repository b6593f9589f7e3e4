// SPDX-License-Identifier: MIT
// Key mapping for the web page, key for key the window's: keys with a
// character read as that code, keys without one as 0, then the scan code.
#include "hosts/web/web_keys.h"

#include "hardware/cp437.h"
#include "hardware/keys.h"

namespace demolib::detail {
namespace {

constexpr uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

struct Named {
  std::string_view code;
  uint8_t scan;
};

// Keys without a character.
constexpr Named kExtended[] = {
    {"F1", kScanF1},          {"F2", kScanF2},
    {"F3", kScanF3},          {"F4", kScanF4},
    {"F5", kScanF5},          {"F6", kScanF6},
    {"F7", kScanF7},          {"F8", kScanF8},
    {"F9", kScanF9},          {"F10", kScanF10},
    {"F11", kScanF11},        {"F12", kScanF12},
    {"ArrowUp", kScanUp},     {"ArrowDown", kScanDown},
    {"ArrowLeft", kScanLeft}, {"ArrowRight", kScanRight},
    {"Home", kScanHome},      {"End", kScanEnd},
    {"PageUp", kScanPgUp},    {"PageDown", kScanPgDn},
    {"Insert", kScanIns},     {"Delete", kScanDel},
};

// The keypad's second meaning with Num Lock off.
constexpr Named kKeypadNavigation[] = {
    {"Numpad7", kScanHome},      {"Numpad8", kScanUp},    {"Numpad9", kScanPgUp},
    {"Numpad4", kScanLeft},      {"Numpad6", kScanRight}, {"Numpad1", kScanEnd},
    {"Numpad2", kScanDown},      {"Numpad3", kScanPgDn},  {"Numpad0", kScanIns},
    {"NumpadDecimal", kScanDel},
};

// PC scan codes (set 1) of the main block, by physical position.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

constexpr Named kOtherScan[] = {
    {"Escape", 0x01},       {"Minus", 0x0C},
    {"Equal", 0x0D},        {"Backspace", 0x0E},
    {"Tab", 0x0F},          {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B}, {"Enter", 0x1C},
    {"NumpadEnter", 0x1C},  {"Semicolon", 0x27},
    {"Quote", 0x28},        {"Backquote", 0x29},
    {"Backslash", 0x2B},    {"IntlBackslash", 0x2B},
    {"Comma", 0x33},        {"Period", 0x34},
    {"Slash", 0x35},        {"NumpadMultiply", 0x37},
    {"Space", 0x39},        {"NumpadSubtract", 0x4A},
    {"NumpadAdd", 0x4E},
};

uint8_t Find(const Named* table, size_t n, std::string_view code) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].code == code) return table[i].scan;
  return 0;
}

template <size_t N>
uint8_t Find(const Named (&table)[N], std::string_view code) {
  return Find(table, N, code);
}

// "KeyA".."KeyZ" as 0..25, -1 otherwise.
int LetterOfCode(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return code[3] - 'A';
  return -1;
}

}  // namespace

uint8_t WebPcScanCode(std::string_view code) {
  if (const int letter = LetterOfCode(code); letter >= 0) return kLetterScan[letter];
  // "Digit1".."Digit9", "Digit0": scan codes 2..11.
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return static_cast<uint8_t>(code[5] == '0' ? 11 : 2 + (code[5] - '1'));
  if (const uint8_t scan = Find(kOtherScan, code)) return scan;
  return Find(kKeypadNavigation, code);
}

WebKey MapWebKeyDown(std::string_view code, char32_t key_char, unsigned modifiers) {
  const bool ctrl = (modifiers & kWebCtrl) != 0;
  const bool alt = (modifiers & kWebAlt) != 0;
  const bool alt_graph = (modifiers & kWebAltGraph) != 0;
  const uint8_t scan = WebPcScanCode(code);
  const bool enter = code == "Enter" || code == "NumpadEnter";
  if (alt && !alt_graph && enter) return {WebKeyAction::ToggleFullscreen, 0};
  if (code == "Pause") return {ctrl ? WebKeyAction::CtrlBreak : WebKeyAction::Pause, 0};
  if (ctrl && !alt && code == "Backslash") return {WebKeyAction::CtrlBreak, 0};
  if (enter) return {WebKeyAction::Key, Word(scan, 13)};
  if (code == "Escape") return {WebKeyAction::Key, Word(scan, 27)};
  if (code == "Backspace") return {WebKeyAction::Key, Word(scan, 8)};
  if (code == "Tab") return {WebKeyAction::Key, Word(scan, 9)};
  if (const uint8_t extended = Find(kExtended, code)) return {WebKeyAction::Key, Word(extended, 0)};
  // With Num Lock off the keypad types no digit: it is the navigation block.
  if (const uint8_t nav = Find(kKeypadNavigation, code); nav && key_char == 0)
    return {WebKeyAction::Key, Word(nav, 0)};
  // Ctrl and Alt with a letter, by the layout's meaning of the key.
  const char32_t lower = key_char >= 'A' && key_char <= 'Z' ? key_char + 32 : key_char;
  if (lower >= 'a' && lower <= 'z' && !alt_graph && ctrl != alt) {
    const auto letter = static_cast<uint8_t>(lower - 'a');
    const uint8_t letter_scan = scan ? scan : kLetterScan[letter];
    if (ctrl) return {WebKeyAction::Key, Word(letter_scan, static_cast<uint8_t>(letter + 1))};
    return {WebKeyAction::Key, Word(letter_scan, 0)};
  }
  // Typed text is the program's unless Ctrl or Alt is held (AltGr types).
  if (key_char != 0 && (alt_graph || (!ctrl && !alt))) {
    const int character = Cp437Code(key_char);
    if (character > 0) return {WebKeyAction::Key, Word(scan, static_cast<uint8_t>(character))};
  }
  return {};
}

}  // namespace demolib::detail
