// SPDX-License-Identifier: MIT
// The timeline's status and the key help as the hosts tell them, and the
// window's boxes of them over the picture, from a status made up here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/keys.h"
#include "hosts/shared/host_status.h"
#include "hosts/window/window_overlay.h"
#include "picture/text_render.h"

namespace {

using demolib::TimelineKey;
using namespace demolib::host;
using demolib::detail::BlendBox;
using demolib::detail::kInkCount;
using demolib::detail::kInkPlain;
using demolib::detail::kInkShade;
using demolib::detail::kShadeKeep;
using demolib::detail::kTextFont;
using demolib::detail::MixPixels;
using demolib::detail::OverlayBox;
using demolib::detail::Rect;
using demolib::detail::WindowOverlay;
using State = TimelineStatus::State;

TimelineStatus Status(State state, int64_t tick, double speed = 1, bool recording = false,
                      std::string note = "") {
  TimelineStatus s;
  s.state = state;
  s.tick = tick;
  s.speed = speed;
  s.recording = recording;
  s.note = std::move(note);
  return s;
}

TimelineStatus Seek(int64_t from, int64_t target, int64_t reached) {
  TimelineStatus s = Status(State::Seeking, from);
  s.seek_from = from;
  s.seek_target = target;
  s.seek_reached = reached;
  return s;
}

TEST(HostStatus, TheLineTellsTickSpeedStateRecordingAndNote) {
  const struct {
    TimelineStatus status;
    int64_t shown;
    const char* line;
  } cases[] = {
      // Running: the tick of the picture on the screen, not the one last told.
      {Status(State::Running, 10), 500, "tick 500"},
      {Status(State::Paused, 120), 120, "paused  tick 120"},
      {Status(State::Paused, 0, 0.125), 0, "paused  tick 0  0.125x"},
      {Status(State::Running, 7, 2, true), 90, "tick 90  2x  REC"},
      {Status(State::Paused, 120, 1, false, "dropped 3 keys after tick 120"), 120,
       "paused  tick 120  dropped 3 keys after tick 120"},
      // A seek forward from where it was; one back starts over from 0 (or
      // from a later moment, still reported on the way from 0).
      {Seek(100, 300, 200), 100, "seeking 50%  to tick 300"},
      {Seek(1000, 400, 100), 1000, "seeking 25%  to tick 400"},
      {Seek(100, 300, 300), 100, "seeking 100%  to tick 300"},
      {Seek(100, 300, -1), 100, "seeking 0%  to tick 300"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusLine(StatusSpans(c.status, c.shown)), c.line);
  const auto spans = StatusSpans(Status(State::Paused, 5, 1, true, "note"), 5);
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0].tone, StatusTone::State);
  EXPECT_EQ(spans[2].tone, StatusTone::Recording);
  EXPECT_EQ(spans[3].tone, StatusTone::Note);
}

TEST(HostStatus, ShownWhilePausedSeekingRecordingAndAWhileAfterAKey) {
  constexpr int64_t s = 1'000'000'000;
  StatusView view;
  view.Status(Status(State::Running, 0), 0);
  EXPECT_FALSE(view.StatusShown(0));
  EXPECT_TRUE(view.Spans(0).empty());
  view.TimelineKey(10 * s);
  EXPECT_TRUE(view.StatusShown(10 * s));
  EXPECT_TRUE(view.StatusShown(12 * s - 1));
  EXPECT_FALSE(view.StatusShown(12 * s));
  view.Status(Status(State::Paused, 5), 20 * s);
  EXPECT_TRUE(view.StatusShown(100 * s));
  view.Status(Seek(5, 1000, 6), 100 * s);
  EXPECT_TRUE(view.StatusShown(100 * s));
  view.Status(Status(State::Running, 9, 1, true), 200 * s);
  EXPECT_TRUE(view.StatusShown(300 * s)) << "a recording runs";
  // A new note shows for a while; the same note again does not.
  view.Status(Status(State::Running, 9, 1, false, "dropped 2 keys"), 400 * s);
  EXPECT_TRUE(view.StatusShown(401 * s));
  EXPECT_FALSE(view.StatusShown(403 * s));
  view.Status(Status(State::Running, 9, 1, false, "dropped 2 keys"), 500 * s);
  EXPECT_FALSE(view.StatusShown(500 * s));
  // The help stands while paused (through steps and seeks) and goes when
  // the run goes on.
  view.Status(Status(State::Paused, 9), 600 * s);
  view.ToggleHelp();
  EXPECT_TRUE(view.HelpShown());
  view.Status(Seek(9, 10, 9), 600 * s);
  view.Status(Status(State::Paused, 10), 600 * s);
  EXPECT_TRUE(view.HelpShown());
  view.Status(Status(State::Running, 10), 600 * s);
  EXPECT_FALSE(view.HelpShown());
}

TEST(HostStatus, KeysTheHostKeepsWhilePaused) {
  using demolib::detail::kScanDel;
  using demolib::detail::kScanF1;
  using demolib::detail::kScanHome;
  using demolib::detail::kScanLeft;
  using demolib::detail::kScanRight;
  using demolib::detail::kScanUp;
  const struct {
    uint8_t character, scan;
    bool shift, help;
    PausedKey want;
  } cases[] = {
      {0, kScanRight, false, false, {PausedAction::Step, TimelineKey::TickForward}},
      {0, kScanLeft, false, false, {PausedAction::Step, TimelineKey::TickBack}},
      {0, kScanRight, true, false, {PausedAction::Step, TimelineKey::SecondForward}},
      {0, kScanLeft, true, true, {PausedAction::Step, TimelineKey::SecondBack}},
      {0, kScanHome, false, false, {PausedAction::Step, TimelineKey::Start}},
      {0, kScanDel, false, false, {PausedAction::DropLaterKeys}},
      {0, kScanF1, false, false, {PausedAction::Help}},
      {0, kScanF1, false, true, {PausedAction::Help}},
      {27, 0x01, false, true, {PausedAction::CloseHelp}},
      {27, 0x01, false, false, {}},  // Esc goes on when there is no help
      {'x', 0x2D, false, true, {}},
      {0, kScanUp, false, false, {}},
      {'.', 0x53, false, false, {}},  // a character on the Delete key's scan code
  };
  for (const auto& c : cases)
    EXPECT_EQ(PausedKeyOf(c.character, c.scan, c.shift, c.help), c.want)
        << int(c.character) << "/" << int(c.scan);
  for (const HelpHost host : {HelpHost::Window, HelpHost::Terminal}) {
    std::string all;
    for (const HelpEntry& e : HelpEntries(host)) all += std::string(e.keys) + " " + e.action + "\n";
    for (const char* needed : {"Ctrl+S", "Delete", "Home", "Ctrl+F5", "F1", "other keys"})
      EXPECT_NE(all.find(needed), std::string::npos) << needed << " missing in\n" << all;
  }
}

// The box of a status over a picture: where it goes, its glyphs from the
// text font, and how it darkens and covers the picture it is blended on.
TEST(WindowOverlay, StatusBoxInTheCornerDrawnWithTheTextFont) {
  WindowOverlay overlay;
  const Rect picture{40, 0, 320, 240};
  EXPECT_TRUE(overlay.Layout(picture).empty());
  const auto spans = StatusSpans(Status(State::Paused, 200), 200);  // "paused  tick 200"
  overlay.Set(spans, false);
  const auto& boxes = overlay.Layout(picture);
  ASSERT_EQ(boxes.size(), 1u);
  const OverlayBox& box = boxes[0];
  const int columns = static_cast<int>(StatusLine(spans).size());
  EXPECT_EQ(box.rect, (Rect{44, 4, columns * 8 + 6, 18}));
  // The first glyph, 'p', its pixels in the state's ink, 3 pixels in and 1 down.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool set = (kTextFont['p'][y] & (0x80 >> x)) != 0;
      const uint8_t ink = box.inks[static_cast<size_t>((y + 1) * box.rect.w + x + 3)];
      EXPECT_EQ(ink != kInkShade, set) << x << "," << y;
    }

  // Blended on a grey picture: nothing outside the box changes, the shade
  // keeps kShadeKeep/256 of the picture, text covers it.
  const int w = 400, h = 240;
  const uint32_t grey = 0xFF808080u;
  std::vector<uint32_t> pixels(static_cast<size_t>(w * h), grey);
  uint32_t inks[kInkCount];
  for (int i = 0; i < kInkCount; ++i) inks[i] = 0xFF000000u | static_cast<uint32_t>(i);
  BlendBox(box, picture, inks, pixels.data(), w);
  int shaded = 0, covered = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y * w + x)];
      const bool inside = x >= box.rect.x && x < box.rect.x + box.rect.w && y >= box.rect.y &&
                          y < box.rect.y + box.rect.h;
      if (!inside) {
        ASSERT_EQ(p, grey) << x << "," << y;
      } else if (p == MixPixels(0, grey, kShadeKeep)) {
        ++shaded;
      } else if (p == (0xFF000000u | kInkPlain)) {
        ++covered;
      }
    }
  EXPECT_GT(shaded, box.rect.w * box.rect.h / 2);
  EXPECT_GT(covered, 100) << "the tick's digits";
}

TEST(WindowOverlay, LaidOutAgainOnlyWhenWhatOrWhereChanges) {
  WindowOverlay overlay;
  const auto spans = StatusSpans(Status(State::Paused, 7), 7);
  overlay.Set(spans, false);
  overlay.Layout({0, 0, 320, 240});
  const uint64_t g = overlay.generation();
  overlay.Set(spans, false);
  overlay.Layout({0, 0, 320, 240});
  EXPECT_EQ(overlay.generation(), g);
  // A window of twice the size draws the text twice as large.
  const auto& big = overlay.Layout({0, 0, 1280, 960});
  EXPECT_NE(overlay.generation(), g);
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].rect.h, 36);
  // The help: one box in the middle, headed by the status, inside the
  // picture even at the smallest window.
  overlay.Set(spans, true);
  const Rect small{0, 0, 320, 240};
  const auto& help = overlay.Layout(small);
  ASSERT_EQ(help.size(), 1u);
  const Rect r = help[0].rect;
  EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 320 && r.y + r.h <= 240);
  EXPECT_NEAR(r.x + r.w / 2, 160, 1);
  EXPECT_NEAR(r.y + r.h / 2, 120, 1);
  const size_t lines = HelpEntries(HelpHost::Window).size() + 1;
  EXPECT_EQ(r.h, static_cast<int>(lines) * 16 + 8);
  overlay.Set({}, false);
  EXPECT_TRUE(overlay.Empty());
  EXPECT_TRUE(overlay.Layout(small).empty());
}

}  // namespace
