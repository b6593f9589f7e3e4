// SPDX-License-Identifier: MIT
// Writes the 8x16 text font as C++ source: the glyphs of character codes
// 0..255 as a PC text screen shows them (code page 437), taken from 8x16
// PC Screen Fonts (.psf or .psf.gz, version 1 or 2, with a Unicode table),
// with the Unicode code point of each code.
//
//   gen_textfont FONT.psf.gz [MORE.psf.gz...] > text_font.cpp
//
// Each character comes from the first font whose Unicode table names it as
// the glyph's own character. Console fonts also list look-alikes after a
// glyph's own character (a single line standing in for a double one); such
// a stand-in is taken only when no font has the character itself.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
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

// Characters of the code page that the fonts may lack, and the one of the
// same shape to draw instead: the pointers of 10h and 11h are the
// full-height triangles.
const std::map<uint32_t, uint32_t> kSameShape = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};

struct Font {
  std::string name;
  std::vector<std::vector<uint8_t>> glyphs;  // 16 rows each, bit 7 leftmost
  std::map<uint32_t, size_t> own;            // a glyph's own character -> glyph
  std::map<uint32_t, size_t> stand_in;       // a look-alike listed after it -> glyph
};

std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");  // reads uncompressed files as they are
  if (!in) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t buf[1 << 14];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  const bool ok = n == 0;
  gzclose(in);
  if (!ok) return std::nullopt;
  return data;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Map(Font& font, uint32_t cp, size_t glyph, bool first) {
  (first ? font.own : font.stand_in).emplace(cp, glyph);
}

// Decodes one UTF-8 character at data[i], advancing i; nullopt when malformed.
std::optional<uint32_t> Utf8At(const std::vector<uint8_t>& data, size_t& i) {
  const uint8_t lead = data[i];
  const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) >= data.size()) return std::nullopt;
  uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((data[i + k] & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (data[i + k] & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

// The Unicode table after the glyphs, from byte i: each glyph's single
// characters, then (after a separator) sequences, which a text cell never
// shows.
bool ReadUnicodeTable(const std::vector<uint8_t>& data, size_t i, bool version2, Font& font,
                      std::string& error) {
  const size_t count = font.glyphs.size();
  for (size_t g = 0; g < count && i < data.size(); ++g) {
    bool sequences = false, first = true;
    for (;;) {
      if (version2) {
        if (i >= data.size()) break;
        const uint8_t b = data[i];
        if (b == 0xFF) {
          ++i;
          break;
        }
        if (b == 0xFE) {
          sequences = true;
          ++i;
          continue;
        }
        const std::optional<uint32_t> cp = Utf8At(data, i);
        if (!cp) {
          error = "malformed Unicode table";
          return false;
        }
        if (!sequences) Map(font, *cp, g, first);
      } else {
        if (i + 1 >= data.size()) break;
        const uint32_t u = data[i] | uint32_t{data[i + 1]} << 8;
        i += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) {
          sequences = true;
          continue;
        }
        if (!sequences) Map(font, u, g, first);
      }
      if (!sequences) first = false;
    }
  }
  return true;
}

// Parses a PSF 1 or 2 font of 8x16 glyphs with a Unicode table.
std::optional<Font> Parse(const std::string& name, const std::vector<uint8_t>& data,
                          std::string& error) {
  Font font{name, {}, {}, {}};
  size_t count = 0, height = 0, offset = 0;
  bool version2 = false;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    const uint8_t mode = data[2];
    count = (mode & 1) ? 512 : 256;
    height = data[3];
    offset = 4;
    if (!(mode & 6)) error = "no Unicode table";
  } else if (data.size() >= 32 && Le32(&data[0]) == 0x864AB572) {
    version2 = true;
    offset = Le32(&data[8]);
    count = Le32(&data[16]);
    const uint32_t bytes = Le32(&data[20]);
    height = Le32(&data[24]);
    if (!(Le32(&data[12]) & 1)) error = "no Unicode table";
    if (Le32(&data[28]) != 8 || bytes != height) error = "glyphs not 8 pixels wide";
  } else {
    error = "not a PC Screen Font";
  }
  if (error.empty() && height != 16) error = "glyphs not 16 lines high";
  if (error.empty() && (count > 65536 || offset + count * 16 > data.size()))
    error = "truncated glyphs";
  if (!error.empty()) return std::nullopt;
  for (size_t g = 0; g < count; ++g) {
    const uint8_t* p = &data[offset + g * 16];
    font.glyphs.emplace_back(p, p + 16);
  }
  if (!ReadUnicodeTable(data, offset + count * 16, version2, font, error)) return std::nullopt;
  return font;
}

struct Choice {
  const Font* font = nullptr;
  size_t glyph = 0;
  uint32_t cp = 0;  // the character drawn
};

std::optional<Choice> Find(const std::vector<Font>& fonts, uint32_t cp) {
  std::vector<uint32_t> names{cp};
  if (const auto same = kSameShape.find(cp); same != kSameShape.end())
    names.push_back(same->second);
  for (bool own : {true, false})
    for (uint32_t name : names)
      for (const Font& f : fonts) {
        const auto& table = own ? f.own : f.stand_in;
        if (const auto it = table.find(name); it != table.end())
          return Choice{&f, it->second, name};
      }
  return std::nullopt;
}

// The generated source: the glyph of each code, and the code page.
std::string Source(const std::vector<Choice>& chosen) {
  std::ostringstream out;
  // The font is kept in the source tree under the licence of the font it
  // is converted from; a converted copy is not that font and is not named
  // as it (its Reserved Font Name), only said to be derived from it.
  out << "// SPDX-License-Identifier: OFL-1.1\n"
         "// The 8x16 text font of vgademos, derived from Terminus Font (bold, VGA\n"
         "// cut). Its copyright notice is NOTICE beside this file, its licence\n"
         "// OFL-1.1.txt. Generated by gen_textfont; do not edit (demolib/fonts.cmake\n"
         "// says how to convert it anew). The glyph of each code and its source\n"
         "// font (a character other than the code's own is named).\n"
         "// clang-format off\n#include <cstdint>\n\nnamespace demolib::detail {\n\n"
         "extern const uint8_t kTextFont[256][16] = {\n";
  char buf[96];
  for (int code = 0; code < 256; ++code) {
    const Choice& c = chosen[static_cast<size_t>(code)];
    out << "  {";
    for (int y = 0; y < 16; ++y) {
      const unsigned row = c.font ? c.font->glyphs[c.glyph][static_cast<size_t>(y)] : 0;
      std::snprintf(buf, sizeof buf, "0x%02X%s", row, y < 15 ? "," : "");
      out << buf;
    }
    if (!c.font)
      std::snprintf(buf, sizeof buf, "},  // %02X blank\n", code);
    else if (c.cp != kCp437[code])
      std::snprintf(buf, sizeof buf, "},  // %02X %s U+%04X\n", code, c.font->name.c_str(), c.cp);
    else
      std::snprintf(buf, sizeof buf, "},  // %02X %s\n", code, c.font->name.c_str());
    out << buf;
  }
  out << "};\n\nextern const uint16_t kCodePage437[256] = {\n";
  for (int code = 0; code < 256; ++code) {
    std::snprintf(buf, sizeof buf, "0x%04X,", kCp437[code]);
    out << (code % 8 == 0 ? "  " : " ") << buf << (code % 8 == 7 ? "\n" : "");
  }
  out << "};\n\n}  // namespace demolib::detail\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: gen_textfont FONT.psf.gz [MORE.psf.gz...] > text_font.cpp\n";
    return 2;
  }
  std::vector<Font> fonts;
  for (int k = 1; k < argc; ++k) {
    const std::optional<std::vector<uint8_t>> data = ReadAll(argv[k]);
    if (!data) {
      std::cerr << "gen_textfont: cannot read " << argv[k] << "\n";
      return 1;
    }
    std::string error;
    std::string name = argv[k];
    name = name.substr(name.find_last_of('/') + 1);
    std::optional<Font> font = Parse(name, *data, error);
    if (!font) {
      std::cerr << "gen_textfont: " << argv[k] << ": " << error << "\n";
      return 1;
    }
    fonts.push_back(std::move(*font));
  }
  std::vector<Choice> chosen(256);
  for (int code = 1; code < 256; ++code) {
    const std::optional<Choice> c = Find(fonts, kCp437[code]);
    if (!c) {
      std::fprintf(stderr, "gen_textfont: no glyph for U+%04X (code %02Xh)\n", kCp437[code], code);
      return 1;
    }
    chosen[static_cast<size_t>(code)] = *c;
  }
  std::cout << Source(chosen);
  return std::cout ? 0 : 1;
}
