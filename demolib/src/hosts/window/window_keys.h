// SPDX-License-Identifier: MIT
// Host keys as the programs read them: the BIOS key word (scan code in the
// high byte, character code in the low byte) of a key press in a window.
#pragma once
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace demolib::detail {

enum class KeyAction {
  None,       // nothing for the program (modifiers, or left to text input)
  Key,        // queue word
  CtrlBreak,  // the Ctrl-Break press
  Pause,      // the Pause key without Ctrl, or Ctrl+S (a laptop may have no Pause)
  ToggleFullscreen,
  // The host's capture keys: Ctrl+F5, Ctrl+F6, Ctrl+Alt+F5 (or Ctrl+Shift+F5).
  Screenshot,
  RecordSound,
  RecordVideo,
  // The host's speed keys: Ctrl+minus, Ctrl+plus (or Ctrl+=), Ctrl+0.
  Slower,
  Faster,
  NormalSpeed,
};

struct KeyResult {
  KeyAction action = KeyAction::None;
  uint16_t word = 0;
};

// A key going down. Printable keys without Ctrl or Alt give None: their
// character comes from the text input, which knows the layout and Shift.
KeyResult MapKeyDown(const SDL_Keysym& key);

// Whether text typed while these modifiers are held is the program's: with
// Ctrl or Alt held, the key press alone decides.
bool TextInputAccepted(uint16_t mod);

// Whose the text events are. SDL sends a key's text right after its
// key-down, but the queue may be read only once the key and its modifiers
// are up again (xdotool, a busy machine): the text is judged by the key
// that went down before it, with the modifiers held then. A key the host
// or the key press itself took (a host key, Ctrl+letter) has its text
// dropped, so that it never reaches the program a second time.
class TextOwner {
 public:
  void KeyDown(const KeyResult& result, uint16_t mod) {
    program_ = result.action == KeyAction::None && TextInputAccepted(mod);
  }
  bool Program() const { return program_; }

 private:
  bool program_ = true;
};

// The code page 437 codes of typed text (UTF-8); characters the code page
// has no code for are dropped.
std::vector<uint8_t> Cp437FromUtf8(std::string_view text);

// The PC scan code of a physical key, 0 when it has none.
uint8_t PcScanCode(SDL_Scancode scancode);

}  // namespace demolib::detail
