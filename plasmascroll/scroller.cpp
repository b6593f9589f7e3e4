// SPDX-License-Identifier: MIT
// The font scroller: the text rendered once into a 1952-column bitmap of the
// machine's 8x8 font, 80 columns of it shown in the bottom eight block rows.
#include <string_view>

#include "demolib/vga.h"
#include "plasmascroll.h"

namespace plasmascroll {

using namespace demolib;

namespace {

constexpr std::string_view Lead = "          ";
constexpr std::string_view Message =
    "Yo! Kestrane on the keys again with a plasma in chunky 80x50 blocks and "
    "this little scroller... six cosines a block, one palette turn a frame. "
    "Hi to zOX and KRoNAX, keep coding!! Hit a key to fade out..... ";
constexpr std::string_view Marker = "<WRAP>";
constexpr std::string_view Tail = "          ";
constexpr int TextLength = 232;  // the rest, to position 245, is code 0

constexpr bool Printable(std::string_view s) {
  for (char ch : s)
    if (ch < 32 || ch > 126) return false;
  return true;
}
// The pass's timing hangs on these lengths; the font covers codes 0..127.
static_assert(Lead.size() == 10 && Message.size() == 206 && Marker.size() == 6 &&
              Tail.size() == 10);
static_assert(Lead.size() + Message.size() + Marker.size() + Tail.size() == TextLength);
static_assert(Printable(Message));

constexpr std::array<uint8_t, ScrollPositions + 1> BuildText() {
  std::array<uint8_t, ScrollPositions + 1> text{};
  text[0] = TextLength;
  size_t p = 1;
  for (std::string_view part : {Lead, Message, Marker, Tail})
    for (char ch : part) text[p++] = static_cast<uint8_t>(ch);
  return text;  // positions 233..245 stay 0
}

}  // namespace

const std::array<uint8_t, ScrollPositions + 1> ScrollText = BuildText();
const std::array<uint8_t, 8> BitMask{1, 2, 4, 8, 16, 32, 64, 128};

void BuildScrollBitmap() {
  // The position counts from c and the bit from c - 1, so each character's
  // rightmost pixel lands one column left of its leftmost.
  for (int c = 1; c <= BitmapColumns; ++c) {
    const int p = c / 8 + 1;
    const uint8_t m = BitMask[7 - (c - 1) % 8];
    for (int j = 0; j < 8; ++j) {
      const uint8_t g = RomFont[ScrollText[p] * 8u + j];
      G.ScrollBitmap[c][j] = (g & m) == m ? 1 : 0;
    }
  }
}

void ScrollStep() {
  if (G.FrameCount % 2 != 0) ++G.ScrollPos;
  if (G.ScrollPos == ScrollWrapAt) G.ScrollPos = ScrollRestart;
}

void DrawScrollBand() {
  for (int x = 0; x < BlockColumns; ++x)
    for (int j = 0; j < 8; ++j) {
      const int offset = BandOffset + j * BlockColumns + x;
      FrameBuffer[offset] =
          G.ScrollBitmap[G.ScrollPos + x][j] == 1 ? TextColour : G.ShadowBuffer[offset];
    }
}

}  // namespace plasmascroll
