// The machine's 8x8 font. Placeholder: every glyph empty until drawn.
#include "demolib/vga.h"

namespace demolib {

const std::array<uint8_t, 128 * 8> RomFont{};

}  // namespace demolib
