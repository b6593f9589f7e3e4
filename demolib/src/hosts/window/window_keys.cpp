// SPDX-License-Identifier: MIT
// Key mapping for the window. Keys with a character read as that code;
// keys without one as 0, then the scan code the BIOS gives them.
#include "hosts/window/window_keys.h"

#include "hardware/cp437.h"
#include "hardware/keys.h"

namespace demolib::detail {
namespace {

constexpr uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// Keys without a character, plain (no Shift/Ctrl/Alt variants are needed by
// the programs: any key only has to end an animation).
struct Extended {
  SDL_Scancode scancode;
  uint8_t scan;
};
constexpr Extended kExtended[] = {
    {SDL_SCANCODE_F1, kScanF1},       {SDL_SCANCODE_F2, kScanF2},
    {SDL_SCANCODE_F3, kScanF3},       {SDL_SCANCODE_F4, kScanF4},
    {SDL_SCANCODE_F5, kScanF5},       {SDL_SCANCODE_F6, kScanF6},
    {SDL_SCANCODE_F7, kScanF7},       {SDL_SCANCODE_F8, kScanF8},
    {SDL_SCANCODE_F9, kScanF9},       {SDL_SCANCODE_F10, kScanF10},
    {SDL_SCANCODE_F11, kScanF11},     {SDL_SCANCODE_F12, kScanF12},
    {SDL_SCANCODE_UP, kScanUp},       {SDL_SCANCODE_DOWN, kScanDown},
    {SDL_SCANCODE_LEFT, kScanLeft},   {SDL_SCANCODE_RIGHT, kScanRight},
    {SDL_SCANCODE_HOME, kScanHome},   {SDL_SCANCODE_END, kScanEnd},
    {SDL_SCANCODE_PAGEUP, kScanPgUp}, {SDL_SCANCODE_PAGEDOWN, kScanPgDn},
    {SDL_SCANCODE_INSERT, kScanIns},  {SDL_SCANCODE_DELETE, kScanDel},
};

// The keypad's second meaning with Num Lock off.
constexpr Extended kKeypadNavigation[] = {
    {SDL_SCANCODE_KP_7, kScanHome},  {SDL_SCANCODE_KP_8, kScanUp},
    {SDL_SCANCODE_KP_9, kScanPgUp},  {SDL_SCANCODE_KP_4, kScanLeft},
    {SDL_SCANCODE_KP_6, kScanRight}, {SDL_SCANCODE_KP_1, kScanEnd},
    {SDL_SCANCODE_KP_2, kScanDown},  {SDL_SCANCODE_KP_3, kScanPgDn},
    {SDL_SCANCODE_KP_0, kScanIns},   {SDL_SCANCODE_KP_PERIOD, kScanDel},
};

// PC scan codes (set 1) of the main block, by physical position.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

uint8_t PcScanCode(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return kLetterScan[scancode - SDL_SCANCODE_A];
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
    return static_cast<uint8_t>(2 + (scancode - SDL_SCANCODE_1));
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    default: break;
  }
  for (const Extended& k : kKeypadNavigation)
    if (k.scancode == scancode) return k.scan;
  return 0;
}

KeyResult MapKeyDown(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const SDL_Scancode sc = key.scancode;
  const uint8_t scan = PcScanCode(sc);
  if (alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER))
    return {KeyAction::ToggleFullscreen, 0};
  if (sc == SDL_SCANCODE_PAUSE) return KeyResult{ctrl ? KeyAction::CtrlBreak : KeyAction::Pause, 0};
  // The capture keys. X11 servers keep Ctrl+Alt+F5 for switching consoles,
  // so Ctrl+Shift+F5 also starts and stops a video.
  if (ctrl && sc == SDL_SCANCODE_F5) {
    const bool video = alt || (key.mod & KMOD_SHIFT) != 0;
    return {video ? KeyAction::RecordVideo : KeyAction::Screenshot, 0};
  }
  if (ctrl && !alt && sc == SDL_SCANCODE_F6) return {KeyAction::RecordSound, 0};
  if (ctrl && !alt) {
    if (sc == SDL_SCANCODE_MINUS || sc == SDL_SCANCODE_KP_MINUS || key.sym == SDLK_MINUS)
      return {KeyAction::Slower, 0};
    if (sc == SDL_SCANCODE_EQUALS || sc == SDL_SCANCODE_KP_PLUS || key.sym == SDLK_PLUS)
      return {KeyAction::Faster, 0};
    if (sc == SDL_SCANCODE_0 || sc == SDL_SCANCODE_KP_0) return {KeyAction::NormalSpeed, 0};
    // As a terminal's Ctrl+S (XOFF) stops it: by the layout's letter.
    if (key.sym == SDLK_s) return {KeyAction::Pause, 0};
  }
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return {KeyAction::Key, Word(scan, 13)};
    case SDL_SCANCODE_ESCAPE: return {KeyAction::Key, Word(scan, 27)};
    case SDL_SCANCODE_BACKSPACE: return {KeyAction::Key, Word(scan, 8)};
    case SDL_SCANCODE_TAB: return {KeyAction::Key, Word(scan, 9)};
    default: break;
  }
  for (const Extended& k : kExtended)
    if (k.scancode == sc) return {KeyAction::Key, Word(k.scan, 0)};
  if ((key.mod & KMOD_NUM) == 0)
    for (const Extended& k : kKeypadNavigation)
      if (k.scancode == sc) return {KeyAction::Key, Word(k.scan, 0)};
  // Letters by the layout's meaning of the key.
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
    const auto letter = static_cast<uint8_t>(key.sym - SDLK_a);
    const uint8_t letter_scan = scan ? scan : kLetterScan[letter];
    if (ctrl && !alt) return {KeyAction::Key, Word(letter_scan, static_cast<uint8_t>(letter + 1))};
    // Right Alt is AltGr on many layouts: its letters come from text input,
    // so that one press queues one key.
    if ((key.mod & KMOD_LALT) && !ctrl) return {KeyAction::Key, Word(letter_scan, 0)};
  }
  return {};
}

bool TextInputAccepted(uint16_t mod) {
  // Right Alt is AltGr on many layouts and types characters.
  return (mod & (KMOD_CTRL | KMOD_LALT)) == 0;
}

std::vector<uint8_t> Cp437FromUtf8(std::string_view text) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
      ++i;  // a stray byte: skip it
      continue;
    }
    uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto cont = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if ((cont & 0xC0) != 0x80) valid = false;
      cp = cp << 6 | (cont & 0x3F);
    }
    i += valid ? static_cast<size_t>(length) : 1;
    if (!valid) continue;
    if (const int code = Cp437Code(cp); code > 0) out.push_back(static_cast<uint8_t>(code));
  }
  return out;
}

}  // namespace demolib::detail
