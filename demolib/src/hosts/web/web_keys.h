// SPDX-License-Identifier: MIT
// Keys pressed in the web page as the programs read them: the BIOS key word
// (scan code in the high byte, character code in the low byte) of a
// KeyboardEvent, the same words the window gives for the same keys.
#pragma once
#include <cstdint>
#include <string_view>

namespace demolib::detail {

// KeyboardEvent modifier state, as the page passes it.
enum WebModifier : unsigned {
  kWebCtrl = 1,
  kWebAlt = 2,
  kWebShift = 4,
  kWebAltGraph = 8,
};

enum class WebKeyAction {
  None,       // nothing for the program: the browser may have the key
  Key,        // queue word
  CtrlBreak,  // the Ctrl-Break press
  ToggleFullscreen,
  Pause,  // the Pause key, without Ctrl
};

struct WebKey {
  WebKeyAction action = WebKeyAction::None;
  uint16_t word = 0;
};

// A key going down. code: KeyboardEvent.code (the physical key); key_char:
// the character KeyboardEvent.key types (layout and Shift applied), 0 when
// the key types none. Ctrl+Pause is Ctrl-Break, and so is Ctrl+\ for
// keyboards without a Pause key.
WebKey MapWebKeyDown(std::string_view code, char32_t key_char, unsigned modifiers);

// The PC scan code of a physical key, 0 when it has none.
uint8_t WebPcScanCode(std::string_view code);

}  // namespace demolib::detail
