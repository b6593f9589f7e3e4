// SPDX-License-Identifier: MIT
// The 4:3 shape: pixel aspects, the area-weighted scale, and the shot files
// that carry them.
#include "picture/screen43.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "hosts/terminal/terminal_keys.h"
#include "hosts/window/window_keys.h"
#include "run.h"
#include "run/shots.h"

namespace {

using demolib::detail::Image;
using demolib::detail::PixelAspectOf;
using demolib::detail::ScaleArea;

TEST(Screen43, PixelAspects) {
  // Expected pixel shape is the one that stretches the picture to 4:3, 4h to 3w in lowest terms:
  // 320x200 gives 800:960, or 5:6, and 720x400 gives 1600:2160, or 20:27.
  struct {
    int w, h, pw, ph;
  } cases[] = {{320, 200, 5, 6}, {640, 400, 5, 6}, {720, 400, 20, 27}, {1600, 1200, 1, 1}};
  for (const auto& c : cases) {
    const auto a = PixelAspectOf(c.w, c.h);
    EXPECT_EQ(a.width, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(a.height, c.ph) << c.w << "x" << c.h;
  }
}

TEST(Screen43, WholeFactorsRepeatAndOthersMixOnlyAtEdges) {
  // Two columns, black and white, one row.
  const Image in{2, 1, 3, {0, 0, 0, 255, 255, 255}};
  Image out;
  ScaleArea(in, 10, 6, out);  // 5x6: pure repetition
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(out.bytes[(y * 10 + x) * 3], x < 5 ? 0 : 255);
  ScaleArea(in, 5, 1, out);  // 2.5x: the middle pixel straddles the edge
  // Each output pixel covers 0.4 of a source pixel, so the middle one spans 0.8 to 1.2, half black
  // and half white: 127.5, rounded up to 128.
  const int expected[] = {0, 0, 128, 255, 255};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(out.bytes[x * 3], expected[x]) << x;
  // Text's 720 columns to 1600: each output pixel is 9/20 of a source
  // pixel wide; a single white column among black gives one or two full
  // pixels and at most one mixed pixel on each side.
  Image line{720, 1, 3, std::vector<uint8_t>(720 * 3, 0)};
  for (int k = 0; k < 3; ++k) line.bytes[100 * 3 + k] = 255;
  // Source column 100 lands on output 222.2 to 224.4, so pixel 223 is full white while 222 and 224
  // are mixed, about 198 and 113. With the 255 between them they add up to 566, which is 255 * 20
  // / 9.
  ScaleArea(line, 1600, 1, out);
  int full = 0, mixed = 0, sum = 0;
  for (int x = 0; x < 1600; ++x) {
    const int v = out.bytes[x * 3];
    full += v == 255;
    mixed += v != 0 && v != 255;
    sum += v;
  }
  EXPECT_GE(full, 1);
  EXPECT_LE(full, 2);
  EXPECT_LE(mixed, 2);
  EXPECT_NEAR(sum, 255 * 20 / 9, 2);  // the area is kept
}

// pHYs of a PNG: pixels per unit in x and y, and the unit.
bool ReadPhys(const std::filesystem::path& path, uint32_t& x, uint32_t& y, int& unit, int& w,
              int& h) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports a failure by jumping back to here, so this branch
  // has to release both the reader and the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  // Reads only the chunks ahead of the pixel data; pHYs must stand among them, so nothing has to
  // be decoded.
  png_read_info(png, info);
  png_uint_32 px = 0, py = 0;
  int u = 0;
  // Stays false when the file has no pHYs chunk; the size is still handed back, and the densities
  // are then 0.
  const bool has = png_get_pHYs(png, info, &px, &py, &u) != 0;
  w = static_cast<int>(png_get_image_width(png, info));
  h = static_cast<int>(png_get_image_height(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  x = px, y = py, unit = u;
  return has;
}

TEST(Screen43, ShotsCarryTheirAspectAnd43ShotsAreSharp) {
  const auto dir = testing_support::FreshDir("screen43_shots");
  demolib::detail::Picture graphics;
  graphics.text = false;
  // The index wraps at 256. A step right adds 7 and a step down adds 192 (320 * 7 mod 256), so a
  // picture shifted by one column or row would not match.
  for (int i = 0; i < 320 * 200; ++i) graphics.pixels[i] = static_cast<uint8_t>(i * 7);
  // Components stay within 0 to 63, and the two together differ for every index, so no two palette
  // entries are alike.
  for (int i = 0; i < 256; ++i) graphics.palette[i] = {uint8_t(i & 63), uint8_t(i >> 2), 0};
  demolib::detail::Picture text;
  std::string error;
  // pHYs counts pixels per unit, the inverse of a pixel's shape: pixels 5 wide and 6 high are
  // stored as 6 across and 5 down.
  struct {
    const demolib::detail::Picture* picture;
    bool wide;
    int w, h;
    uint32_t px, py;
  } cases[] = {{&graphics, false, 320, 200, 6, 5},
               {&text, false, 720, 400, 27, 20},
               {&graphics, true, 1600, 1200, 1, 1},
               {&text, true, 1600, 1200, 1, 1}};
  int i = 0;
  for (const auto& c : cases) {
    // Files are numbered in the order of the cases; the comparison at the end relies on shot0 and
    // shot2 being the two graphics ones.
    const auto file = dir / ("shot" + std::to_string(i++) + ".png");
    ASSERT_TRUE(c.wide ? demolib::detail::WriteShot43(*c.picture, file, error)
                       : demolib::detail::WriteShot(*c.picture, file, error))
        << error;
    uint32_t px = 0, py = 0;
    int unit = -1, w = 0, h = 0;
    ASSERT_TRUE(ReadPhys(file, px, py, unit, w, h)) << file;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(px, c.px);
    EXPECT_EQ(py, c.py);
    // With no real unit the two densities give only a ratio, not a physical size.
    EXPECT_EQ(unit, PNG_RESOLUTION_UNKNOWN);
  }
  // The graphics 4:3 shot is the exact one, 5x6 per pixel.
  testing_support::IndexedImage exact, wide;
  ASSERT_TRUE(testing_support::ReadIndexedPng(dir / "shot0.png", exact));
  ASSERT_TRUE(testing_support::ReadIndexedPng(dir / "shot2.png", wide));
  // Equal palettes let the loop below compare indices instead of colours.
  EXPECT_EQ(wide.palette, exact.palette);
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x)
      ASSERT_EQ(wide.pixels[y * 1600 + x], exact.pixels[(y / 6) * 320 + x / 5]) << x << "," << y;
}

}  // namespace

namespace {

TEST(CaptureKeys, WindowKeysForTheHost) {
  using demolib::detail::KeyAction;
  // Either Ctrl key counts, and adding Alt or Shift turns the F5 screenshot into a video. Without
  // Ctrl the key stays an ordinary one, even with Alt held.
  struct {
    SDL_Scancode sc;
    uint16_t mod;
    KeyAction action;
  } cases[] = {
      {SDL_SCANCODE_F5, KMOD_LCTRL, KeyAction::Screenshot},
      {SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LALT, KeyAction::RecordVideo},
      {SDL_SCANCODE_F5, KMOD_RCTRL | KMOD_LSHIFT, KeyAction::RecordVideo},
      {SDL_SCANCODE_F6, KMOD_LCTRL, KeyAction::RecordSound},
      {SDL_SCANCODE_F5, KMOD_NONE, KeyAction::Key},  // F5 alone is the program's
      {SDL_SCANCODE_F6, KMOD_LALT, KeyAction::Key},
  };
  for (const auto& c : cases) {
    SDL_Keysym key{};
    key.scancode = c.sc;
    key.sym = SDL_GetKeyFromScancode(c.sc);
    key.mod = c.mod;
    EXPECT_EQ(demolib::detail::MapKeyDown(key).action, c.action) << c.sc << " " << c.mod;
  }
}

}  // namespace

namespace {

TEST(CaptureKeys, TerminalSequencesForTheHost) {
  using demolib::CaptureKey;
  // The number after the semicolon is 1 plus the modifiers, Shift 1, Alt 2 and Ctrl 4: 5 is Ctrl,
  // 6 Ctrl+Shift, 7 Ctrl+Alt and 3 Alt alone.
  struct {
    const char* bytes;
    CaptureKey capture;  // None: an ordinary key (F5 or F6)
  } cases[] = {
      {"\x1b[15;5~", CaptureKey::Screenshot}, {"\x1b[15;7~", CaptureKey::Video},
      {"\x1b[15;6~", CaptureKey::Video},      {"\x1b[17;5~", CaptureKey::Sound},
      {"\x1b[15~", CaptureKey::NoCapture},    {"\x1b[17;3~", CaptureKey::NoCapture},
  };
  for (const auto& c : cases) {
    // A new decoder for each case, so that no state carries over from the sequence before.
    demolib::terminal::KeyDecoder decoder;
    std::vector<demolib::terminal::KeyEvent> out;
    decoder.Feed(c.bytes, std::strlen(c.bytes), 0, out);
    // The + 1 skips the escape byte, which would otherwise make a terminal act on the failure
    // message.
    ASSERT_EQ(out.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(out[0].capture, c.capture) << c.bytes + 1;
    // A key that is not a capture must still carry a scan code.
    if (c.capture == CaptureKey::NoCapture) {
      EXPECT_NE(out[0].scan, 0) << c.bytes + 1;
    }
  }
}

}  // namespace
