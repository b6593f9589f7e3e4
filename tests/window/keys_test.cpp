// SPDX-License-Identifier: MIT
// Host keys in a window as the programs read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/window/window_keys.h"
#include "run/options.h"

namespace {

using namespace demolib::detail;

// Position and layout letter are passed separately, so a row can pair SDL_SCANCODE_Z with SDLK_y,
// as on a layout that swaps the two. The braces zero the fields of SDL_Keysym that no row sets.
SDL_Keysym Key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.scancode = scancode;
  k.sym = sym;
  k.mod = mod;
  return k;
}

// Gets the expected word from the option parser instead of a constant, so both ways of entering a
// key are held to one table. The "1:" prefix completes the entry that ParseKeyList reads, and the
// first parsed key supplies the word.
uint16_t ScriptedWord(const std::string& name) {
  std::vector<demolib::ScheduledKey> keys;
  std::string error;
  EXPECT_TRUE(demolib::ParseKeyList("1:" + name, keys, error)) << error;
  // EXPECT_TRUE does not stop the test, so a name that fails to parse still gets here. The check
  // for an empty list keeps keys[0] valid.
  return keys.empty() ? 0xFFFF : keys[0].word;
}

// A key pressed in the window reads exactly as the same key given to --keys.
TEST(WindowKeys, SameWordsAsScriptedKeys) {
  // Names may repeat: up, pgdn and enter each appear again for the keypad key that must give the
  // same word. The f12 row holds Shift and must still equal the plain scripted f12.
  const struct {
    const char* name;
    SDL_Keysym key;
  } cases[] = {
      {"enter", Key(SDL_SCANCODE_RETURN, SDLK_RETURN)},
      {"esc", Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)},
      {"tab", Key(SDL_SCANCODE_TAB, SDLK_TAB)},
      {"backspace", Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)},
      {"ctrl-c", Key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL)},
      {"f1", Key(SDL_SCANCODE_F1, SDLK_F1)},
      {"f10", Key(SDL_SCANCODE_F10, SDLK_F10)},
      {"f11", Key(SDL_SCANCODE_F11, SDLK_F11)},
      {"f12", Key(SDL_SCANCODE_F12, SDLK_F12, KMOD_SHIFT)},
      {"up", Key(SDL_SCANCODE_UP, SDLK_UP)},
      {"down", Key(SDL_SCANCODE_DOWN, SDLK_DOWN)},
      {"left", Key(SDL_SCANCODE_LEFT, SDLK_LEFT)},
      {"right", Key(SDL_SCANCODE_RIGHT, SDLK_RIGHT)},
      {"home", Key(SDL_SCANCODE_HOME, SDLK_HOME)},
      {"end", Key(SDL_SCANCODE_END, SDLK_END)},
      {"pgup", Key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP)},
      {"pgdn", Key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN)},
      {"ins", Key(SDL_SCANCODE_INSERT, SDLK_INSERT)},
      {"del", Key(SDL_SCANCODE_DELETE, SDLK_DELETE)},
      {"up", Key(SDL_SCANCODE_KP_8, SDLK_KP_8)},  // keypad, Num Lock off
      {"pgdn", Key(SDL_SCANCODE_KP_3, SDLK_KP_3)},
      {"enter", Key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)},
  };
  for (const auto& c : cases) {
    const KeyResult r = MapKeyDown(c.key);
    EXPECT_EQ(r.action, KeyAction::Key) << c.name;
    EXPECT_EQ(r.word, ScriptedWord(c.name)) << c.name;
  }
}

TEST(WindowKeys, ControlAltAndSpecialKeys) {
  const struct {
    SDL_Keysym key;
    KeyAction action;
    uint16_t word;
  } cases[] = {
      {Key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), KeyAction::Key, 0x1E01},
      {Key(SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL), KeyAction::Key, 0x2C1A},
      // A layout that puts y where z is: the letter counts, not the position.
      {Key(SDL_SCANCODE_Z, SDLK_y, KMOD_LCTRL), KeyAction::Key, 0x2C19},
      {Key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), KeyAction::Key, 0x2D00},
      {Key(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL), KeyAction::CtrlBreak, 0},
      {Key(SDL_SCANCODE_PAUSE, SDLK_PAUSE), KeyAction::Pause, 0},
      {Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), KeyAction::ToggleFullscreen, 0},
      // The speed keys, never the program's.
      {Key(SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LCTRL), KeyAction::Slower, 0},
      {Key(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_RCTRL), KeyAction::Slower, 0},
      {Key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LCTRL), KeyAction::Faster, 0},
      {Key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LCTRL | KMOD_LSHIFT), KeyAction::Faster, 0},
      {Key(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_LCTRL), KeyAction::Faster, 0},
      {Key(SDL_SCANCODE_0, SDLK_0, KMOD_LCTRL), KeyAction::NormalSpeed, 0},
      {Key(SDL_SCANCODE_MINUS, SDLK_MINUS), KeyAction::None, 0},  // text input: '-'
      // Ctrl+S pauses as in a terminal; a layout's s counts.
      {Key(SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL), KeyAction::Pause, 0},
      {Key(SDL_SCANCODE_S, SDLK_s, KMOD_RCTRL | KMOD_LSHIFT), KeyAction::Pause, 0},
      {Key(SDL_SCANCODE_SEMICOLON, SDLK_s, KMOD_LCTRL), KeyAction::Pause, 0},
      {Key(SDL_SCANCODE_S, SDLK_o, KMOD_LCTRL), KeyAction::Key, 0x1F0F},
      // Printable keys come from text input (layout, Shift, dead keys).
      {Key(SDL_SCANCODE_A, SDLK_a), KeyAction::None, 0},
      {Key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), KeyAction::None, 0},
      {Key(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), KeyAction::None, 0},  // AltGr: text input
      {Key(SDL_SCANCODE_SPACE, SDLK_SPACE), KeyAction::None, 0},
      {Key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), KeyAction::None, 0},
      {Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), KeyAction::None, 0},
  };
  for (const auto& c : cases) {
    const KeyResult r = MapKeyDown(c.key);
    EXPECT_EQ(r.action, c.action) << SDL_GetScancodeName(c.key.scancode) << " mod " << c.key.mod;
    EXPECT_EQ(r.word, c.word) << SDL_GetScancodeName(c.key.scancode) << " mod " << c.key.mod;
  }
  EXPECT_TRUE(TextInputAccepted(KMOD_NONE));
  EXPECT_TRUE(TextInputAccepted(KMOD_LSHIFT | KMOD_CAPS));
  EXPECT_TRUE(TextInputAccepted(KMOD_RALT)) << "AltGr types characters";
  EXPECT_FALSE(TextInputAccepted(KMOD_LCTRL));
  EXPECT_FALSE(TextInputAccepted(KMOD_LALT));
}

// A key's text goes by the key that went down before it, as it went down:
// the queue is often read after the key and its Ctrl are up again, and the
// state then must not let a host key's character through.
TEST(WindowKeys, TextBelongsToTheKeyDownBeforeIt) {
  const struct {
    SDL_Keysym key;
    bool text_is_programs;
  } cases[] = {
      {Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL), false},
      {Key(SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LCTRL), false},  // slower, not '-'
      {Key(SDL_SCANCODE_EQUALS, SDLK_PLUS, KMOD_LCTRL | KMOD_LSHIFT), false},
      {Key(SDL_SCANCODE_0, SDLK_0, KMOD_RCTRL), false},
      {Key(SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL), false},
      {Key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), false},  // Ctrl+A's word went already
      {Key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), false},
      {Key(SDL_SCANCODE_MINUS, SDLK_MINUS), true},
      {Key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), true},
      {Key(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), true},  // AltGr types
      {Key(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), true},
      {Key(SDL_SCANCODE_F1, SDLK_F1), false},
  };
  TextOwner owner;
  EXPECT_TRUE(owner.Program()) << "text before any key (an input method's)";
  for (const auto& c : cases) {
    owner.KeyDown(MapKeyDown(c.key), c.key.mod);
    EXPECT_EQ(owner.Program(), c.text_is_programs)
        << SDL_GetScancodeName(c.key.scancode) << " mod " << c.key.mod;
  }
}

TEST(WindowKeys, TypedTextInCodePage437) {
  const struct {
    const char* utf8;
    // One byte per character that converts, in order; the rest are dropped without a placeholder,
    // so "aü€b" gives three codes. Literals are split before a or b because a hex escape would
    // otherwise take that letter as another digit.
    std::vector<uint8_t> codes;
  } cases[] = {
      {"a", {'a'}},
      {"A~ ", {'A', '~', ' '}},
      {"\xC3\xA9", {0x82}},  // é
      {"\xC3\x9F", {0xE1}},  // ß
      {"\xC2\xA3", {0x9C}},  // £
      {"\xE2\x82\xAC", {}},  // € has no code
      {"a\xC3\xBC\xE2\x82\xAC"
       "b",
       {'a', 0x81, 'b'}},
      {"\xFF"
       "a\xC3",
       {'a'}},  // stray and truncated bytes
      {"\x7F", {}},
  };
  // Vector equality compares length as well as content, so a stray extra byte fails the row too.
  for (const auto& c : cases) EXPECT_EQ(Cp437FromUtf8(c.utf8), c.codes) << c.utf8;
}

}  // namespace
