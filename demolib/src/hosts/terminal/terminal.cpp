// SPDX-License-Identifier: MIT
// The terminal display: the machine's screen in the terminal the program was
// started from, keys from it, and the end screen left standing in it.
//
// The program's clock never waits for the terminal: Present only hands the
// newest picture to a writer thread, which turns it into bytes (libchafa for
// graphics, real text for text mode), sends what changed since the picture
// before, and takes whatever picture is newest when it is done, so pictures
// are skipped when the terminal is slower than the retrace.
#include <chafa.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demolib/exit_codes.h"
#include "hardware/keys.h"
#include "hosts/shared/host_status.h"
#include "hosts/terminal/terminal_chafa.h"
#include "hosts/terminal/terminal_keys.h"
#include "hosts/terminal/terminal_overlay.h"
#include "hosts/terminal/terminal_render.h"
#include "hosts/terminal/terminal_tty.h"
#include "picture/text_render.h"
#include "run/clock.h"
#include "run/host.h"

extern char** environ;

namespace demolib::host {
namespace {

using terminal::Area;
using terminal::Colours;
using terminal::Graphics;

std::atomic<bool> g_resized{false};

void OnResize(int) { g_resized.store(true); }

int64_t MonotonicMs() { return detail::MonotonicNs() / 1'000'000; }

struct Size {
  int cols = 80, rows = 24, cell_w = 0, cell_h = 0;
};

Size QuerySize() {
  Size size;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      size.cell_w = ws.ws_xpixel / ws.ws_col;
      size.cell_h = ws.ws_ypixel / ws.ws_row;
    }
  }
  return size;
}

bool AnyBlink(const detail::Picture& p) {
  for (const uint16_t cell : p.cells)
    if (cell & 0x8000) return true;
  return false;
}

// Whether two pictures look the same at their ticks.
bool SameLook(const detail::Picture& a, int64_t tick_a, const detail::Picture& b, int64_t tick_b) {
  if (a.text != b.text) return false;
  if (!a.text) return a.pixels == b.pixels && a.palette == b.palette;
  if (a.cells != b.cells || a.cursor_x != b.cursor_x || a.cursor_y != b.cursor_y) return false;
  return !AnyBlink(a) || detail::BlinkVisibleAt(tick_a) == detail::BlinkVisibleAt(tick_b);
}

struct Choice {
  Graphics graphics = Graphics::Symbols;
  Colours colours = Colours::True;
  ChafaTermInfo* term = nullptr;  // owned by the display
  terminal::Quality quality = terminal::Quality::Fast;
};

// The terminal's abilities as libchafa detects them from the environment,
// or the forced mode. Inside tmux or screen no pixel protocol is chosen by
// itself: the multiplexer would not pass it through.
Choice Choose(const std::string& mode) {
  Choice choice;
  ChafaTermDb* db = chafa_term_db_get_default();
  choice.term = chafa_term_db_detect(db, environ);
  ChafaTermInfo* term = choice.term;
  const bool direct = chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT) != FALSE;
  const char* colorterm = std::getenv("COLORTERM");
  const bool truecolour = direct || (colorterm && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                   std::strcmp(colorterm, "24bit") == 0));
  const char* term_name = std::getenv("TERM");
  const bool multiplexed = std::getenv("TMUX") || std::getenv("STY") ||
                           (term_name && (std::strncmp(term_name, "screen", 6) == 0 ||
                                          std::strncmp(term_name, "tmux", 4) == 0));
  choice.colours = truecolour ? Colours::True : Colours::Indexed256;
  if (mode == "auto") {
    if (!multiplexed) {
      if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        choice.graphics = Graphics::Kitty;
      else if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
        choice.graphics = Graphics::Iterm;
      else if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        choice.graphics = Graphics::Sixels;
    }
  } else if (mode == "symbols") {
    choice.colours = Colours::True;
  } else if (mode == "256") {
    choice.colours = Colours::Indexed256;
  } else if (mode == "kitty") {
    choice.graphics = Graphics::Kitty;
  } else if (mode == "sixels") {
    choice.graphics = Graphics::Sixels;
  } else if (mode == "iterm") {
    choice.graphics = Graphics::Iterm;
  }
  // A forced protocol the database does not know for this terminal still
  // needs its sequences.
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(term, fallback);
  chafa_term_info_unref(fallback);
  return choice;
}

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(const Choice& choice, const std::string& program)
      : choice_(choice),
        program_(program),
        back_(std::make_unique<detail::Picture>()),
        mailbox_(std::make_unique<detail::Picture>()),
        front_(std::make_unique<detail::Picture>()) {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &old_winch_);
    g_resized.store(true);
    writer_ = std::thread([this] { WriterLoop(); });
  }

  ~TerminalDisplay() override {
    StopWriter();
    terminal::LeaveTty();
    sigaction(SIGWINCH, &old_winch_, nullptr);
    chafa_term_info_unref(choice_.term);
  }

  bool RealTime() const override { return true; }

  void Show(const Picture& picture, int64_t tick) override {
    *back_ = picture;
    view_.Shown(tick);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(back_, mailbox_);
      mailbox_tick_ = tick;
      fresh_ = true;
      SendOverlay();
    }
    wake_.notify_one();
  }

  // A seek shows no picture until it ends: its progress is drawn over the
  // last one.
  void ShowTimeline(const TimelineStatus& status) override {
    view_.Status(status, detail::MonotonicNs());
    if (status.state != TimelineStatus::State::Seeking) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      SendOverlay();
    }
    wake_.notify_one();
  }

  void Pump(Input& input) override {
    // A terminal that hung up reads as empty for ever; poll tells.
    pollfd hangup{STDIN_FILENO, POLLIN, 0};
    if (poll(&hangup, 1, 0) > 0 && (hangup.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      DisplayLost("the terminal hung up");
      return;
    }
    char buffer[256];
    const int64_t now = MonotonicMs();
    for (;;) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      decoder_.Feed(buffer, static_cast<size_t>(n), now, keys_);
      if (static_cast<size_t>(n) < sizeof buffer) break;
    }
    decoder_.Flush(now, keys_);
    for (const terminal::KeyEvent& key : keys_) {
      if (key.timeline) {
        input.Timeline(*key.timeline);
        view_.TimelineKey(detail::MonotonicNs());
      } else if (input.Paused() && HostKeyWhilePaused(key, input)) {
        // the steps, Delete and the help
      } else if (key.capture != CaptureKey::NoCapture)
        input.Capture(key.capture);
      else if (key.quit)
        input.Close();  // the terminal's way out, as closing a window
      else if (key.ctrl_break)
        input.CtrlBreak();
      else if (key.pause)
        PauseKey(input);
      else
        input.Key(key.character, key.scan);
    }
    keys_.clear();
  }

  // The run's state in the terminal's title (where it shows one), the
  // terminal's own title put back at the end.
  void ShowStatus(const std::string& status) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The terminal's title stays its own until there is a state to tell.
      if (status.empty() && title_.empty()) return;
      title_ = status.empty() ? program_ : program_ + " - " + status;
      title_fresh_ = true;
    }
    wake_.notify_one();
  }

  void End(const Picture& last, int code) override {
    StopWriter();
    if (title_saved_ && terminal::TtyActive()) terminal::WriteAll("\x1b[23;2t");
    size_ = QuerySize();
    // The end screen stands in the terminal as the text screen kept it; a
    // graphics screen (after a break or an error) is not left behind, nor
    // the text screen after a run-time error whose report standard error
    // brings to the terminal anyway.
    const bool error_shown =
        code != kExitNormal && code != kExitInterrupted && terminal::StderrHeldBack();
    const std::string screen =
        last.text && !error_shown ? terminal::EndScreen(last, size_.cols, choice_.colours) : "";
    terminal::LeaveTty();
    if (!screen.empty()) terminal::WriteAll(screen);
  }

 private:
  enum class Shown { Nothing, Text, Symbols, Image };

  // The keys the host keeps while paused; returns whether it was one.
  bool HostKeyWhilePaused(const terminal::KeyEvent& key, Input& input) {
    const PausedKey paused = PausedKeyOf(key.character, key.scan, key.shift, view_.HelpShown());
    switch (paused.action) {
      case PausedAction::Step: input.Timeline(paused.step); break;
      case PausedAction::DropLaterKeys: input.DropLaterKeys(); break;
      case PausedAction::Help: view_.ToggleHelp(); return true;
      case PausedAction::CloseHelp: view_.CloseHelp(); return true;
      case PausedAction::None: return false;
    }
    view_.TimelineKey(detail::MonotonicNs());
    return true;
  }

  // The pause key goes on from a pause, as any key does, and the status
  // then stays a while (paused, it stands anyway).
  void PauseKey(Input& input) {
    if (!input.Paused()) {
      input.Pause();
      return;
    }
    input.Resume();
    view_.TimelineKey(detail::MonotonicNs());
  }

  // Under mutex_: the status and the help for the writer, when changed.
  void SendOverlay() {
    std::vector<host::StatusSpan> status = view_.Spans(detail::MonotonicNs());
    const bool help = view_.HelpShown();
    if (status == overlay_status_ && help == overlay_help_) return;
    overlay_status_ = std::move(status);
    overlay_help_ = help;
    overlay_fresh_ = true;
  }

  void StopWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) writer_.join();
  }

  void WriterLoop() {
    bool have_picture = false;
    int64_t tick = 0;
    bool drawn = false;  // drawn_ at drawn_tick is on the terminal
    int64_t drawn_tick = 0;
    std::string title;
    bool retitle = false;
    bool overlay_changed = false;
    std::string out;
    for (;;) {
      bool fresh = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait ends now and then by itself to notice a resize.
        wake_.wait_for(lock, std::chrono::milliseconds(100),
                       [this] { return fresh_ || stop_ || overlay_fresh_; });
        if (stop_) return;
        if (overlay_fresh_) {
          drawn_status_ = overlay_status_;
          drawn_help_ = overlay_help_;
          overlay_fresh_ = false;
          overlay_changed = true;
        }
        if (title_fresh_) {
          title = title_;
          title_fresh_ = false;
          retitle = true;
        }
        if (fresh_) {
          std::swap(front_, mailbox_);
          tick = mailbox_tick_;
          fresh_ = false;
          fresh = have_picture = true;
        }
      }
      if (retitle && !broken_ && terminal::TtyActive()) {
        // The terminal's own title is kept first, to put back (xterm's
        // title stack).
        std::string seq = title_saved_ ? "" : "\x1b[22;2t";
        title_saved_ = true;
        seq += "\x1b]2;";
        for (char c : title)
          if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) seq += c;
        seq += "\x07";
        terminal::WriteAll(seq);
        retitle = false;
      }
      if (broken_ || !terminal::TtyActive() || !have_picture) continue;
      const bool resized = g_resized.exchange(false);
      if (!resized && !overlay_changed &&
          (!fresh || (drawn && SameLook(*front_, tick, drawn_, drawn_tick))))
        continue;
      overlay_changed = false;
      if (resized) {
        size_ = QuerySize();
        shown_kind_ = Shown::Nothing;
      }
      out.clear();
      Draw(*front_, tick, out);
      drawn_ = *front_;
      drawn = true;
      drawn_tick = tick;
      if (!out.empty() && !terminal::WriteAll(out)) {
        broken_ = true;
        if (errno == EIO) {
          DisplayLost("the terminal hung up");
        } else {
          const std::string cause =
              std::string("cannot write to the terminal: ") + std::strerror(errno);
          DisplayLost(cause.c_str());
        }
      }
    }
  }

  // Clears the terminal: every cell then holds a default blank.
  void Clear(std::string& out) {
    if (choice_.graphics == Graphics::Kitty) out += "\x1b_Ga=d,d=A\x1b\\";
    out += "\x1b[0m\x1b[2J";
    shown_.Reset(size_.cols, size_.rows, terminal::Cell{});
  }

  void Draw(const detail::Picture& picture, int64_t tick, std::string& out) {
    // Terminals that know synchronised updates show the picture whole.
    out += "\x1b[?2026h";
    const size_t start = out.size();
    if (picture.text) {
      if (shown_kind_ != Shown::Text) Clear(out);
      shown_kind_ = Shown::Text;
      want_.Reset(size_.cols, size_.rows);
      terminal::ComposeText(picture, tick, choice_.colours, want_);
      terminal::ComposeOverlay(drawn_status_, drawn_help_, choice_.colours, want_);
      out += "\x1b[?25l";
      terminal::EmitChanges(want_, shown_, choice_.colours, out);
      const Area area = terminal::FitText(size_.cols, size_.rows);
      if (area.cols > 0) {
        // The VGA's cursor is an underline.
        terminal::MoveTo(area.x + picture.cursor_x, area.y + picture.cursor_y, out);
        out += "\x1b[0m\x1b[3 q\x1b[?25h";
      }
    } else if (choice_.graphics == Graphics::Symbols) {
      if (shown_kind_ != Shown::Symbols) Clear(out);
      shown_kind_ = Shown::Symbols;
      const Area area = terminal::FitPicture(size_.cols, size_.rows, size_.cell_w, size_.cell_h);
      renderer_.Configure(Graphics::Symbols, choice_.colours, area.cols, area.rows, size_.cell_w,
                          size_.cell_h, choice_.term);
      want_.Reset(size_.cols, size_.rows);
      renderer_.DrawSymbols(picture, area.x, area.y, want_);
      terminal::ComposeOverlay(drawn_status_, drawn_help_, choice_.colours, want_);
      out += "\x1b[?25l";
      terminal::EmitChanges(want_, shown_, choice_.colours, out);
    } else {
      // Pixel protocols send the whole image; the bottom row stays free so
      // that the cursor after the image cannot scroll the screen.
      const Area area =
          terminal::FitPicture(size_.cols, std::max(1, size_.rows - 1), size_.cell_w, size_.cell_h);
      if (shown_kind_ != Shown::Image || !(area == image_area_))
        Clear(out);
      else if (choice_.graphics == Graphics::Kitty)
        out += "\x1b_Ga=d,d=A\x1b\\";
      shown_kind_ = Shown::Image;
      image_area_ = area;
      renderer_.Configure(choice_.graphics, choice_.colours, area.cols, area.rows, size_.cell_w,
                          size_.cell_h, choice_.term);
      out += "\x1b[?25l";
      terminal::MoveTo(area.x, area.y, out);
      renderer_.PrintImage(picture, out);
      // The status on the free bottom row (cleared when it goes), the
      // help over the image.
      if (status_row_shown_ && drawn_status_.empty()) {
        terminal::MoveTo(0, size_.rows - 1, out);
        out += "\x1b[0m\x1b[2K";
      }
      status_row_shown_ = !drawn_status_.empty();
      if (status_row_shown_ || drawn_help_) {
        terminal::Grid blank, overlay;
        blank.Reset(size_.cols, size_.rows);
        overlay.Reset(size_.cols, size_.rows);
        terminal::ComposeOverlay(drawn_status_, drawn_help_, choice_.colours, overlay);
        terminal::EmitChanges(overlay, blank, choice_.colours, out);
        out += "\x1b[0m";
      }
    }
    if (out.size() == start + 6 && out.compare(start, 6, "\x1b[?25l") == 0) {
      out.clear();  // nothing changed on the screen
      return;
    }
    out += "\x1b[?2026l";
  }

  Choice choice_;
  std::string program_;
  struct sigaction old_winch_ {};

  // Program thread: back_. Shared under mutex_: mailbox_. Writer: the rest.
  std::unique_ptr<detail::Picture> back_, mailbox_, front_;
  int64_t mailbox_tick_ = 0;
  bool fresh_ = false;
  std::string title_;  // the title to set, fresh when title_fresh_
  bool title_fresh_ = false;
  bool title_saved_ = false;  // the writer's: the terminal's own title pushed
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread writer_;

  terminal::KeyDecoder decoder_;
  std::vector<terminal::KeyEvent> keys_;
  StatusView view_;  // program thread
  // Under mutex_: the status and help to draw, fresh when overlay_fresh_.
  std::vector<host::StatusSpan> overlay_status_;
  bool overlay_help_ = false, overlay_fresh_ = false;
  // Writer: what it draws over the picture.
  std::vector<host::StatusSpan> drawn_status_;
  bool drawn_help_ = false, status_row_shown_ = false;

  // Writer thread (and Finish, after it has stopped).
  Size size_;
  Shown shown_kind_ = Shown::Nothing;
  detail::Picture drawn_;
  Area image_area_;
  terminal::Grid shown_, want_;
  terminal::ChafaRenderer renderer_{terminal::TuningFor(choice_.quality)};
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<Display> MakeTerminalDisplay(const Setup& setup, std::string& why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    // Not run in a terminal: nothing to say when the choice was automatic.
    if (!setup.automatic)
      why = "the terminal display needs standard input and output on a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) {
    why = "the terminal (TERM=" + std::string(term ? term : "") + ") cannot place the cursor";
    return nullptr;
  }
  Choice choice = Choose(setup.options.terminal_mode);
  if (setup.options.terminal_quality == "best") choice.quality = terminal::Quality::Best;
  terminal::TtyOptions tty;
  tty.kitty_images = choice.graphics == Graphics::Kitty;
  if (!terminal::EnterTty(tty, why)) {
    chafa_term_info_unref(choice.term);
    return nullptr;
  }
  return std::make_unique<TerminalDisplay>(choice, setup.program);
}

}  // namespace demolib::host
