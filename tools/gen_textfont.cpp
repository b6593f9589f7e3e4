// Writes the 8x16 text font as C++ source: the glyphs of character codes
// 0..255 as a PC text screen shows them (code page 437), taken from a GNU
// Unifont .hex file, with the Unicode code point of each code.
//
//   gen_textfont unifont.hex > text_font.cpp
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Code page 437: the character each code shows. Code 0 is a blank cell.
constexpr uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A .hex glyph is 16 rows of 8 (32 digits) or 16 (64 digits) pixels. A wide
// glyph is narrowed by merging each pair of columns, so no stroke is lost.
bool DecodeGlyph(const std::string& digits, uint8_t rows[16]) {
  if (digits.size() != 32 && digits.size() != 64) return false;
  const size_t per_row = digits.size() / 16;
  for (int y = 0; y < 16; ++y) {
    uint32_t bits = 0;
    for (size_t k = 0; k < per_row; ++k) {
      const int v = HexValue(digits[y * per_row + k]);
      if (v < 0) return false;
      bits = bits << 4 | static_cast<uint32_t>(v);
    }
    if (per_row == 2) {
      rows[y] = static_cast<uint8_t>(bits);
    } else {
      uint8_t narrow = 0;
      for (int x = 0; x < 8; ++x)
        if (bits >> (14 - 2 * x) & 3) narrow = static_cast<uint8_t>(narrow | 0x80 >> x);
      rows[y] = narrow;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gen_textfont unifont.hex > text_font.cpp\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "gen_textfont: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<uint32_t, uint16_t> wanted;  // code point -> first code showing it
  for (int code = 1; code < 256; ++code) wanted.emplace(kCp437[code], static_cast<uint16_t>(code));
  std::map<uint32_t, std::string> found;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const uint32_t cp = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    if (wanted.count(cp)) found[cp] = line.substr(colon + 1);
  }
  uint8_t glyphs[256][16] = {};
  for (int code = 1; code < 256; ++code) {
    const auto it = found.find(kCp437[code]);
    if (it == found.end() || !DecodeGlyph(it->second, glyphs[code])) {
      std::fprintf(stderr, "gen_textfont: no usable glyph for U+%04X (code %02Xh)\n", kCp437[code],
                   code);
      return 1;
    }
  }
  std::ostringstream out;
  out << "// Generated by gen_textfont from GNU Unifont; do not edit.\n"
         "#include <cstdint>\n\nnamespace demolib::detail {\n\n"
         "extern const uint8_t kTextFont[256][16] = {\n";
  char buf[16];
  for (int code = 0; code < 256; ++code) {
    out << "  {";
    for (int y = 0; y < 16; ++y) {
      std::snprintf(buf, sizeof buf, "0x%02X%s", glyphs[code][y], y < 15 ? "," : "");
      out << buf;
    }
    std::snprintf(buf, sizeof buf, "},  // %02X\n", code);
    out << buf;
  }
  out << "};\n\nextern const uint16_t kCodePage437[256] = {\n";
  for (int code = 0; code < 256; ++code) {
    std::snprintf(buf, sizeof buf, "0x%04X,", kCp437[code]);
    out << (code % 8 == 0 ? "  " : " ") << buf << (code % 8 == 7 ? "\n" : "");
  }
  out << "};\n\n}  // namespace demolib::detail\n";
  std::cout << out.str();
  return std::cout ? 0 : 1;
}
