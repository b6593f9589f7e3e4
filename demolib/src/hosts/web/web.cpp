// SPDX-License-Identifier: MIT
// The web page's display, speaker and keys. The picture of the latest tick
// is kept and drawn into the canvas on the browser's animation frames; text
// mode is drawn here with the window's renderer and shipped as pixels.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "hardware/cp437.h"
#include "hosts/audio/speaker_render.h"
#include "hosts/web/web_host.h"
#include "hosts/web/web_keys.h"
#include "picture/palette.h"
#include "picture/screen43.h"
#include "picture/text_render.h"
#include "run/clock.h"
#include "run/timeline.h"

// The page side, in web_glue.js.
extern "C" {
void web_yield(double tick);
void web_display_start(int real_time);
// Rows first..last-1 of the picture are new.
void web_display_show(const uint8_t* rgba, int width, int height, double tick, int first, int last);
void web_display_end(int code, double stopped_tick);
void web_display_status(const char* status, double tick);
void web_display_timeline(int state, double tick, double speed, double seek_from,
                          double seek_target, double seek_reached, int recording, const char* note);
void web_speaker_block(double first_sample, const int16_t* samples, int count, double now_sample);
void web_study_moment(const char* json);
}

namespace demolib::host {
namespace {

using detail::RealNow;
using detail::SampleAt;

// How far behind the clock the speaker is rendered between changes: the
// program stamps a change on its own clock, which may lag the real one by a
// late wake-up (a tone's end after a Delay is stamped at the Delay's end), so
// samples this recent may still be changed. The page plays them 40 ms after
// their time, which leaves a tick and more for the block to get there.
constexpr int64_t kSettleSamples = 12 * detail::kSampleRate / 1000;

class WebAudio;
WebAudio* g_audio = nullptr;

// The speaker rendered by the same renderer as the Linux sound device and
// WAV files, sent in blocks stamped with their first sample on the run's
// clock; the page places each block at its time on the audio clock. Silence
// is not sent.
class WebAudio final : public AudioSink {
 public:
  WebAudio() { g_audio = this; }
  ~WebAudio() override {
    if (g_audio == this) g_audio = nullptr;
  }

  // The page plays as its time goes: stamps on the played clock, through
  // seeks and at any speed.
  bool Plays() const override { return true; }

  void Tone(Time time, uint16_t hz) override {
    const int64_t sample = SampleAt(time);
    // A change shapes the fade of the kRamp samples before it.
    Flush(sample - detail::SpeakerRenderer::kRamp);
    renderer_.Add(sample, hz);
  }

  bool Finish(Time end) override {
    const int64_t sample = SampleAt(end);
    renderer_.Add(sample, 0);
    Flush(sample);
    return true;
  }

  // Sends everything before sample, which no later change can alter.
  void Flush(int64_t sample) {
    // The page places blocks by the time now, not by the run's clock, which
    // lags it by up to a frame within a slice.
    const auto now = static_cast<double>(SampleAt(detail::PlayedTime(WebWallNow())));
    while (renderer_.Position() < sample) {
      const int64_t at = renderer_.Position();
      if (renderer_.Quiet() && renderer_.NextChange() > at) {
        renderer_.MoveTo(std::min(renderer_.NextChange(), sample));
        continue;
      }
      const auto n = static_cast<size_t>(std::min<int64_t>(block_.size(), sample - at));
      renderer_.Render(block_.data(), n);
      web_speaker_block(static_cast<double>(at), block_.data(), static_cast<int>(n), now);
    }
  }

 private:
  detail::SpeakerRenderer renderer_;
  std::array<int16_t, 1024> block_{};
};

// The page's timeline controls (web_timeline's action).
enum class PageControl { Play, Pause, TickBack, TickForward, SeekTo, Speed };
struct PageTimeline {
  PageControl control;
  double value;  // the tick sought, the speed
};

// What the page reported between two pumps.
struct PageInput {
  std::vector<detail::WebKey> keys;
  std::vector<PageTimeline> timeline;
  bool leave = false;  // the page starts another demo
};

// The moment shown, for the page's link to it (WebDisplay::Moment).
std::string g_moment;
// Whether the page shows its study panel (web_study).
bool g_study_shown = false;
PageInput g_input;

class WebDisplay;
WebDisplay* g_display = nullptr;

class WebDisplay final : public Display {
 public:
  WebDisplay(bool real_time, std::optional<int64_t> stop) : real_time_(real_time), stop_(stop) {
    g_display = this;
    g_input = PageInput{};
    web_display_start(real_time_ ? 1 : 0);
  }
  ~WebDisplay() override {
    if (g_display == this) g_display = nullptr;
  }

  bool RealTime() const override { return real_time_; }

  void Show(const Picture& picture, int64_t tick) override {
    Keep(picture);
    tick_ = tick;
    fresh_ = true;
  }

  void Pump(Input& input) override {
    for (const detail::WebKey& key : g_input.keys) {
      if (key.action == detail::WebKeyAction::CtrlBreak)
        input.CtrlBreak();
      else if (key.action == detail::WebKeyAction::Pause)
        input.Pause();
      else
        input.Key(static_cast<uint8_t>(key.word & 0xFF), static_cast<uint8_t>(key.word >> 8));
    }
    g_input.keys.clear();
    for (const PageTimeline& t : g_input.timeline) {
      switch (t.control) {
        case PageControl::Play: input.Resume(); break;
        case PageControl::Pause:
          if (!input.Paused()) input.Pause();
          break;
        case PageControl::TickBack:
        case PageControl::TickForward:
          // From a pause one tick; running, the pause comes first.
          if (input.Paused())
            input.Timeline(t.control == PageControl::TickBack ? TimelineKey::TickBack
                                                              : TimelineKey::TickForward);
          else
            input.SeekTo(tick_ + (t.control == PageControl::TickBack ? -1 : 1));
          break;
        case PageControl::SeekTo: input.SeekTo(static_cast<int64_t>(t.value)); break;
        case PageControl::Speed: input.SetSpeed(t.value); break;
      }
    }
    g_input.timeline.clear();
    if (g_input.leave) input.Close();
    if (g_audio) g_audio->Flush(SampleAt(detail::PlayedTime(RealNow())) - kSettleSamples);
  }

  // Under the virtual clock: the browser gets its turn now and then, and the
  // page may leave the run.
  void Progress(int64_t tick, Input& input) override {
    if (g_input.leave) input.Close();
    web_yield(static_cast<double>(tick));
  }

  // The page's title and its timeline show the run's state.
  // The picture first, so that the canvas shows what the title says even
  // when no frame has come since (a slice woken by its timer).
  void ShowStatus(const std::string& status) override {
    if (fresh_) Draw(false);
    web_display_status(status.c_str(), static_cast<double>(tick_));
  }

  // The same in parts, for the page's readout and its announcements.
  void ShowTimeline(const TimelineStatus& status) override {
    if (fresh_) Draw(false);
    web_display_timeline(
        static_cast<int>(status.state), static_cast<double>(status.tick), status.speed,
        static_cast<double>(status.seek_from), static_cast<double>(status.seek_target),
        static_cast<double>(status.seek_reached), status.recording ? 1 : 0, status.note.c_str());
  }

  // Kept as text only when the page asks for it: a long log changes often.
  void ShowLog(std::optional<uint32_t> seed, const std::vector<ScheduledKey>& keys) override {
    seed_ = seed;
    keys_ = &keys;
  }

  // "SEED KEYS" (SEED "clock" when seeded from the clock).
  const std::string& Moment() {
    g_moment = (seed_ ? std::to_string(*seed_) : std::string("clock")) + " ";
    if (keys_)
      for (size_t i = 0; i < keys_->size(); ++i) g_moment += (i ? "," : "") + (*keys_)[i].label;
    return g_moment;
  }

  // The picture last shown as its shot file holds it, for the page's
  // Screenshot: a header of six numbers (width, height, 1 for a palette
  // picture, the pHYs chunk's pixels per unit across and down, the tick)
  // and then the palette's 256 RGB triples and the indexes, or the RGB
  // pixels (the text screen as shots draw it: cursor on, blinking
  // characters shown).
  const std::vector<uint8_t>& Shot() {
    shot_.clear();
    int width, height;
    std::vector<uint8_t> body;
    if (!picture_.text) {
      width = detail::kPictureWidth;
      height = detail::kPictureHeight;
      body.reserve(768 + picture_.pixels.size());
      for (const detail::Rgb6& colour : picture_.palette) {
        const detail::Rgb8 c = detail::ToRgb8(colour);
        body.insert(body.end(), {c.r, c.g, c.b});
      }
      body.insert(body.end(), picture_.pixels.begin(), picture_.pixels.end());
    } else {
      width = detail::kTextPixelWidth;
      height = detail::kTextPixelHeight;
      detail::RenderText(picture_, true, body);
    }
    const detail::PixelAspect aspect = detail::PixelAspectOf(width, height);
    const int32_t header[6] = {width,         height,       picture_.text ? 0 : 1,
                               aspect.height, aspect.width, static_cast<int32_t>(tick_)};
    shot_.resize(sizeof header);
    std::memcpy(shot_.data(), header, sizeof header);
    shot_.insert(shot_.end(), body.begin(), body.end());
    return shot_;
  }

  // The text screen as text (code page 437 in UTF-8), one line a row with
  // its trailing blanks left out; empty in graphics mode.
  const std::string& ScreenText() {
    screen_text_.clear();
    if (!picture_.text) return screen_text_;
    for (int y = 0; y < detail::kTextRows; ++y) {
      std::string line;
      for (int x = 0; x < detail::kTextColumns; ++x)
        detail::AppendUtf8(
            detail::ShownChar(static_cast<uint8_t>(picture_.cells[y * detail::kTextColumns + x])),
            line);
      line.erase(line.find_last_not_of(' ') + 1);
      screen_text_ += line;
      screen_text_ += '\n';
    }
    screen_text_.erase(screen_text_.find_last_not_of('\n') + 1);
    return screen_text_;
  }

  // The study panel (study.js) takes the dump's JSON of the moment.
  bool StudyView() const override { return true; }
  bool StudyShown() const override { return g_study_shown; }
  bool StudyJson() const override { return true; }
  void ShowStudy(const StudyMoment& moment) override { web_study_moment(moment.json.c_str()); }

  // As the window: the end screen stays up, blinking, until a key.
  bool HoldsEndScreen() const override { return real_time_; }

  void End(const Picture& last, int code) override {
    // What stays on the canvas is the end screen as its shot shows it.
    Keep(last);
    Draw(true);
    const bool stopped = !real_time_ && stop_ && tick_ == *stop_;
    web_display_end(code, stopped ? static_cast<double>(*stop_) : -1);
  }

  // On an animation frame, after the frame's slice: the latest picture,
  // when it is new, and the sound as far as the slice went (the next
  // slice's first tick is a frame away).
  void AnimationFrame() {
    if (fresh_) Draw(false);
    if (g_audio) g_audio->Flush(SampleAt(RealNow()) - kSettleSamples);
  }

 private:
  // The part of a picture Draw shows (a whole one is some 70 KB, and a
  // picture comes at every tick).
  void Keep(const Picture& picture) {
    picture_.text = picture.text;
    if (picture.text) {
      picture_.cells = picture.cells;
      picture_.cursor_x = picture.cursor_x;
      picture_.cursor_y = picture.cursor_y;
    } else {
      picture_.pixels = picture.pixels;
      picture_.palette = picture.palette;
    }
  }

  // as_shot: the cursor on and blinking characters shown, as in shots;
  // otherwise both blink with the tick, as on a VGA. In text mode only the
  // rows of cells that show differently from the picture drawn before are
  // drawn and sent (the writer changes one or two a frame).
  void Draw(bool as_shot) {
    fresh_ = false;
    if (!picture_.text) {
      drawn_valid_ = false;
      rgba_.resize(detail::kPictureWidth * detail::kPictureHeight * 4);
      std::array<uint32_t, 256> colours;
      for (int i = 0; i < 256; ++i) {
        colours[i] = detail::PackAbgr(detail::ToRgb8(picture_.palette[i]));
      }
      for (size_t i = 0; i < picture_.pixels.size(); ++i)
        std::memcpy(&rgba_[i * 4], &colours[picture_.pixels[i]], 4);
      web_display_show(rgba_.data(), detail::kPictureWidth, detail::kPictureHeight,
                       static_cast<double>(tick_), 0, detail::kPictureHeight);
      return;
    }
    constexpr int w = detail::kTextPixelWidth, h = detail::kTextPixelHeight;
    constexpr int cell_h = detail::kCellHeight;
    indexes_.resize(static_cast<size_t>(w) * h);
    rgba_.resize(indexes_.size() * 4);
    const bool cursor = as_shot || detail::CursorVisibleAt(tick_);
    const bool blink = as_shot || detail::BlinkVisibleAt(tick_);
    std::array<uint8_t, detail::kTextRows> rows{};
    int first = detail::kTextRows, last = -1;
    for (int cy = 0; cy < detail::kTextRows; ++cy) {
      if (drawn_valid_ && !RowChanged(cy, cursor, blink)) continue;
      rows[static_cast<size_t>(cy)] = 1;
      first = std::min(first, cy);
      last = cy;
    }
    drawn_.cells = picture_.cells;
    drawn_.cursor_x = picture_.cursor_x;
    drawn_.cursor_y = picture_.cursor_y;
    drawn_cursor_ = cursor;
    drawn_blink_ = blink;
    drawn_valid_ = true;
    if (last < 0) return;
    detail::RenderTextIndexed(picture_, cursor, blink, detail::kCellWidth, indexes_.data(),
                              rows.data());
    std::array<uint32_t, 16> colours;
    for (int i = 0; i < 16; ++i) {
      detail::Rgb8 c;
      detail::TextColourRgb(i, c.r, c.g, c.b);
      colours[static_cast<size_t>(i)] = detail::PackAbgr(c);
    }
    // Only the rows drawn anew: the others between them are as they were.
    for (int cy = first; cy <= last; ++cy) {
      if (!rows[static_cast<size_t>(cy)]) continue;
      const size_t from = static_cast<size_t>(cy * cell_h * w), to = from + cell_h * w;
      for (size_t i = from; i < to; ++i) {
        const uint32_t pixel = colours[indexes_[i]];
        std::memcpy(&rgba_[i * 4], &pixel, 4);
      }
    }
    web_display_show(rgba_.data(), w, h, static_cast<double>(tick_), first * cell_h,
                     (last + 1) * cell_h);
  }

  // Whether row cy of cells shows differently from the picture drawn.
  bool RowChanged(int cy, bool cursor, bool blink) const {
    const auto row = static_cast<size_t>(cy * detail::kTextColumns);
    for (size_t i = row; i < row + detail::kTextColumns; ++i) {
      const uint16_t now = picture_.cells[i], before = drawn_.cells[i];
      if (now != before || (blink != drawn_blink_ && ((now | before) & 0x8000))) return true;
    }
    const bool here = picture_.cursor_y == cy, was_here = drawn_.cursor_y == cy;
    if (!here && !was_here) return false;
    const bool moved = picture_.cursor_x != drawn_.cursor_x || picture_.cursor_y != drawn_.cursor_y;
    return cursor != drawn_cursor_ || (moved && (cursor || drawn_cursor_));
  }

  bool real_time_;
  std::optional<int64_t> stop_;
  std::optional<uint32_t> seed_;
  const std::vector<ScheduledKey>* keys_ = nullptr;  // the run's log
  Picture picture_;
  int64_t tick_ = 0;
  bool fresh_ = false;
  // The text picture as last drawn: its cells and cursor.
  Picture drawn_;
  bool drawn_valid_ = false, drawn_cursor_ = false, drawn_blink_ = false;
  std::vector<uint8_t> indexes_;
  std::vector<uint8_t> rgba_;
  std::vector<uint8_t> shot_;
  std::string screen_text_;
};

char g_key_code[64];

}  // namespace

std::unique_ptr<Display> MakeWebDisplay(const Setup& setup, std::string&) {
  g_study_shown = setup.options.study;
  return std::make_unique<WebDisplay>(true, setup.options.stop);
}

std::unique_ptr<Display> MakeWebVirtualDisplay(const Setup& setup, std::string&) {
  g_study_shown = setup.options.study;
  return std::make_unique<WebDisplay>(false, setup.options.stop);
}

std::unique_ptr<AudioSink> MakeDeviceAudio(const Setup&, std::string& why) {
  why.clear();
  return std::make_unique<WebAudio>();
}

std::unique_ptr<AudioSink> MakeWavAudio(const std::string& path, std::string& why) {
  why = "cannot write " + path + ": sound files are not available in the web page";
  return nullptr;
}

}  // namespace demolib::host

// Called by the page.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_animation_frame() {
  if (demolib::host::g_display) demolib::host::g_display->AnimationFrame();
}

// Where the page writes KeyboardEvent.code (UTF-8, NUL-terminated).
EMSCRIPTEN_KEEPALIVE char* web_key_code_buffer() { return demolib::host::g_key_code; }

// A key went down; returns what becomes of it (WebKeyAction), so that the
// page keeps from the browser the keys that are the program's. The run
// takes the key at its next tick.
EMSCRIPTEN_KEEPALIVE int web_key_down(uint32_t key_char, unsigned modifiers) {
  using namespace demolib;
  char* code = host::g_key_code;
  code[sizeof host::g_key_code - 1] = 0;
  const detail::WebKey key = detail::MapWebKeyDown(code, key_char, modifiers);
  if (host::g_display &&
      (key.action == detail::WebKeyAction::Key || key.action == detail::WebKeyAction::CtrlBreak ||
       key.action == detail::WebKeyAction::Pause))
    host::g_input.keys.push_back(key);
  return static_cast<int>(key.action);
}

// The page leaves the run (another demo chosen): it ends at its next tick.
EMSCRIPTEN_KEEPALIVE void web_leave() { demolib::host::g_input.leave = true; }

// A timeline control (PageControl: 0 play, 1 pause, 2 a tick back, 3 a tick
// forward, 4 to tick value, 5 speed value), taken at the run's next tick.
EMSCRIPTEN_KEEPALIVE void web_timeline(int control, double value) {
  using demolib::host::PageControl;
  if (!demolib::host::g_display || control < 0 || control > static_cast<int>(PageControl::Speed))
    return;
  demolib::host::g_input.timeline.push_back({static_cast<PageControl>(control), value});
}

// The picture last shown, for the page's Screenshot (WebDisplay::Shot); null
// without a run.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_shot() {
  if (!demolib::host::g_display) return nullptr;
  return demolib::host::g_display->Shot().data();
}

// The text screen last shown as text, for screen readers ("" in graphics
// mode or without a run).
EMSCRIPTEN_KEEPALIVE const char* web_screen_text() {
  if (!demolib::host::g_display) return "";
  return demolib::host::g_display->ScreenText().c_str();
}

// The page shows (1) or hides (0) its study panel: the run hands it the
// moment shown from its next tick (at once while paused).
EMSCRIPTEN_KEEPALIVE void web_study(int shown) { demolib::host::g_study_shown = shown != 0; }

// The seed and the keys so far, for a link to the moment shown.
EMSCRIPTEN_KEEPALIVE const char* web_moment() {
  if (!demolib::host::g_display) return "";
  return demolib::host::g_display->Moment().c_str();
}
}
