// SPDX-License-Identifier: MIT
// Keys pressed in the web page read exactly as the same keys in the window.
#include <gtest/gtest.h>

#include <string>

#include "hosts/web/web_keys.h"
#include "hosts/window/window_keys.h"

namespace {

using namespace demolib::detail;

// What the window makes of a key press: its own mapping, else the text that
// the press types (text input), read with the physical key's scan code.
WebKey WindowReads(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod, const char* text) {
  SDL_Keysym k{};
  k.scancode = scancode;
  k.sym = sym;
  k.mod = mod;
  const KeyResult r = MapKeyDown(k);
  switch (r.action) {
    case KeyAction::Key: return {WebKeyAction::Key, r.word};
    case KeyAction::CtrlBreak: return {WebKeyAction::CtrlBreak, 0};
    case KeyAction::ToggleFullscreen: return {WebKeyAction::ToggleFullscreen, 0};
    case KeyAction::Pause: return {WebKeyAction::Pause, 0};
    case KeyAction::Screenshot:
    case KeyAction::RecordSound:
    case KeyAction::RecordVideo:
    case KeyAction::Slower:
    case KeyAction::Faster:
    case KeyAction::NormalSpeed: return {};  // the window's capture and speed keys
    case KeyAction::None: break;
  }
  if (text && TextInputAccepted(mod)) {
    const std::vector<uint8_t> codes = Cp437FromUtf8(text);
    if (codes.size() == 1)
      return {WebKeyAction::Key, static_cast<uint16_t>(PcScanCode(scancode) << 8 | codes[0])};
  }
  return {};
}

TEST(WebKeys, SameWordsAsTheWindow) {
  const struct {
    const char* code;   // KeyboardEvent.code
    char32_t key_char;  // the character KeyboardEvent.key types, 0: none
    unsigned web_mods;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint16_t sdl_mod;
    const char* text;  // what text input types, nullptr: nothing
  } cases[] = {
      {"KeyA", 'a', 0, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a"},
      {"KeyA", 'A', kWebShift, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A"},
      {"Digit1", '1', 0, SDL_SCANCODE_1, SDLK_1, KMOD_NONE, "1"},
      {"Digit0", ')', kWebShift, SDL_SCANCODE_0, SDLK_0, KMOD_LSHIFT, ")"},
      {"Space", ' ', 0, SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " "},
      {"Comma", ',', 0, SDL_SCANCODE_COMMA, SDLK_COMMA, KMOD_NONE, ","},
      {"Semicolon", U'é', 0, SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_NONE, "\xC3\xA9"},
      {"Digit4", U'€', kWebAltGraph, SDL_SCANCODE_4, SDLK_4, KMOD_RALT, "\xE2\x82\xAC"},
      {"Enter", 0, 0, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, nullptr},
      {"NumpadEnter", 0, 0, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, nullptr},
      {"Escape", 0, 0, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, nullptr},
      {"Backspace", 0, 0, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, nullptr},
      {"Tab", 0, 0, SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, nullptr},
      {"F1", 0, 0, SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, nullptr},
      {"F5", 0, 0, SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE, nullptr},
      {"F10", 0, 0, SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, nullptr},
      {"F11", 0, 0, SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, nullptr},
      {"F12", 0, kWebShift, SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, nullptr},
      {"ArrowUp", 0, 0, SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, nullptr},
      {"ArrowDown", 0, 0, SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, nullptr},
      {"ArrowLeft", 0, 0, SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, nullptr},
      {"ArrowRight", 0, 0, SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, nullptr},
      {"Home", 0, 0, SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, nullptr},
      {"End", 0, 0, SDL_SCANCODE_END, SDLK_END, KMOD_NONE, nullptr},
      {"PageUp", 0, 0, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, nullptr},
      {"PageDown", 0, 0, SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, nullptr},
      {"Insert", 0, 0, SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, nullptr},
      {"Delete", 0, 0, SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, nullptr},
      // The keypad: digits with Num Lock on, the navigation keys without.
      {"Numpad8", '8', 0, SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8"},
      {"Numpad8", 0, 0, SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, nullptr},
      {"Numpad3", 0, 0, SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NONE, nullptr},
      {"NumpadDecimal", 0, 0, SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, nullptr},
      {"NumpadAdd", '+', 0, SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NUM, "+"},
      // Ctrl and Alt with letters, by the layout's letter.
      {"KeyC", 'c', kWebCtrl, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, nullptr},
      {"KeyZ", 'y', kWebCtrl, SDL_SCANCODE_Z, SDLK_y, KMOD_LCTRL, nullptr},
      {"KeyX", 'x', kWebAlt, SDL_SCANCODE_X, SDLK_x, KMOD_LALT, nullptr},
      {"KeyA", 'A', kWebCtrl | kWebShift, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL | KMOD_LSHIFT,
       nullptr},
      {"Digit5", '5', kWebCtrl, SDL_SCANCODE_5, SDLK_5, KMOD_LCTRL, nullptr},
      // Ctrl-Break, Alt+Enter, and keys that are nothing for the program.
      {"Pause", 0, kWebCtrl, SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, nullptr},
      {"Pause", 0, 0, SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, nullptr},
      {"Enter", 0, kWebAlt, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, nullptr},
      {"ShiftLeft", 0, kWebShift, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, nullptr},
      {"ControlLeft", 0, kWebCtrl, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, nullptr},
  };
  for (const auto& c : cases) {
    const WebKey web = MapWebKeyDown(c.code, c.key_char, c.web_mods);
    const WebKey window = WindowReads(c.scancode, c.sym, c.sdl_mod, c.text);
    EXPECT_EQ(static_cast<int>(web.action), static_cast<int>(window.action))
        << c.code << " mods " << c.web_mods;
    EXPECT_EQ(web.word, window.word) << c.code << " mods " << c.web_mods;
  }
}

// Keyboards without a Pause key have Ctrl+\ for Ctrl-Break, as in the
// terminal; AltGr with a letter key types its character, not Alt+letter.
TEST(WebKeys, CtrlBackslashIsCtrlBreakAndAltGrTypes) {
  EXPECT_EQ(MapWebKeyDown("Backslash", '\\', kWebCtrl).action, WebKeyAction::CtrlBreak);
  const WebKey plain = MapWebKeyDown("Backslash", '\\', 0);
  EXPECT_EQ(plain.action, WebKeyAction::Key);
  EXPECT_EQ(plain.word, 0x2B5C);
  const WebKey at = MapWebKeyDown("KeyQ", '@', kWebAltGraph | kWebCtrl | kWebAlt);
  EXPECT_EQ(at.action, WebKeyAction::Key);
  EXPECT_EQ(at.word, 0x1040);
}

}  // namespace
