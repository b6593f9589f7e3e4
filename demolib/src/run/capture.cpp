// SPDX-License-Identifier: MIT
// Captures. A recording is a picture sink and an audio sink of the run for
// as long as it runs; once stopped it finishes on its encoder's thread, and
// the run announces the file when it is done.
#include "run/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "run/clock.h"
#include "run/interrupt.h"
#include "run/messages.h"
#include "run/recording.h"
#include "run/shots.h"
#include "run/state.h"
#include "run/timeline.h"

namespace demolib::detail {
namespace {

using recorder::Recorder;

// How long a run asked to end waits for its encoders' backlog before they
// leave the rest out: well inside the shutdown bound.
constexpr int kBacklogGraceMs = kShutdownBoundMs / 2;

// Passes the run's pictures on to a recorder. The run owns the adapter, which shares the recorder
// with Captures; the recorder is public because Detach finds the adapter by it.
class RecorderPictures final : public host::PictureSink {
 public:
  explicit RecorderPictures(std::shared_ptr<Recorder> r) : recorder(std::move(r)) {}
  void Show(const Picture& picture, int64_t tick) override { recorder->Frame(picture, tick); }
  std::shared_ptr<Recorder> recorder;
};

class RecorderSound final : public host::AudioSink {
 public:
  explicit RecorderSound(std::shared_ptr<Recorder> r) : recorder(std::move(r)) {}
  void Tone(Time time, uint16_t hz) override { recorder->Tone(time, hz); }
  void Reach(Time now) override { recorder->Reach(now); }
  std::shared_ptr<Recorder> recorder;
};

// An empty slot means that nothing is being recorded there, which is how Toggle tells start from
// stop. Stopped recorders move to finishing, which frees the slot for a new recording while the
// old file is still being completed.
struct Captures {
  std::shared_ptr<Recorder> whole;         // --record
  std::shared_ptr<Recorder> video, sound;  // started by the capture keys
  std::vector<std::shared_ptr<Recorder>> finishing;
};

Captures& C() {
  static Captures captures;
  return captures;
}

void Attach(const std::shared_ptr<Recorder>& r, bool pictures) {
  Run& run = R();
  if (pictures) run.out.recorders.push_back(std::make_unique<RecorderPictures>(r));
  run.out.audio.push_back(std::make_unique<RecorderSound>(r));
}

void Detach(const std::shared_ptr<Recorder>& r) {
  Run& run = R();
  std::erase_if(run.out.recorders, [&](const auto& sink) {
    const auto* p = dynamic_cast<const RecorderPictures*>(sink.get());
    return p && p->recorder == r;
  });
  std::erase_if(run.out.audio, [&](const auto& sink) {
    const auto* s = dynamic_cast<const RecorderSound*>(sink.get());
    return s && s->recorder == r;
  });
}

void Announce(const std::string& line) {
  Complain(line);
  if (R().out.display) R().out.display->Announce(line);
}

// Waits for a stopped recording and says what became of it.
recorder::Result Conclude(Recorder& r) {
  recorder::Result result = r.Wait();
  Announce(result.written ? "wrote " + result.Describe() : result.Describe());
  return result;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

void TakeScreenshot(const Picture& picture) {
  const Run& run = R();
  std::vector<std::string> names;
  std::string error;
  if (!ReserveCaptureNames(CaptureDir(run.options), run.name, {".png", "-4x3.png"}, names, error) ||
      !WriteShot(picture, names[0], error) || !WriteShot43(picture, names[1], error)) {
    // One failure removes both files, even a first shot already written, so no half pair or empty
    // reserved file stays behind.
    for (const std::string& name : names) ::unlink(name.c_str());
    Announce("no screenshot: " + error);
    return;
  }
  Announce("wrote " + names[0] + " and " + names[1]);
}

// Starts or stops a capture-key recording.
void Toggle(std::shared_ptr<Recorder>& slot, const char* suffix, Time start, const char* what) {
  if (slot) {
    Detach(slot);
    slot->Stop(ShownTime(Now()), nullptr);
    C().finishing.push_back(std::move(slot));
    slot.reset();
    return;
  }
  // Without the recorder plugin the video key says what adds it; the run
  // goes on.
  if (recorder::FormatOf(suffix)->Pictures() && !Recorder::Available()) {
    Announce(std::string("no ") + what + " recording: " + Recorder::Missing());
    return;
  }
  std::vector<std::string> names;
  std::string error;
  if (ReserveCaptureNames(CaptureDir(R().options), R().name, {suffix}, names, error))
    slot = Recorder::Open(names[0], start, R().real_time, error, true);
  if (!slot) {
    for (const std::string& name : names) ::unlink(name.c_str());
    Announce(std::string("no ") + what + " recording: " + error);
    return;
  }
  Attach(slot, recorder::FormatOf(names[0])->Pictures());
  Announce(std::string("recording ") + what + " to " + names[0]);
}

}  // namespace

std::string PicturesDir() {
  const char* pictures = std::getenv("XDG_PICTURES_DIR");
  if (pictures && *pictures == '/') return pictures;
  // Desktops do not export the variable: user-dirs.dirs names the folder,
  // as XDG_PICTURES_DIR="$HOME/Pictures" or "/absolute", shell-quoted.
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env && *home_env == '/' ? home_env : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file;
  if (config && *config == '/')
    file = std::string(config) + "/user-dirs.dirs";
  else if (!home.empty())
    file = home + "/.config/user-dirs.dirs";
  else
    return "";
  std::ifstream in(file);
  std::string line, found;
  const std::string key = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    std::string value;
    bool closed = false;
    for (size_t i = at + key.size(); i < line.size(); ++i) {
      if (line[i] == '"') {
        closed = true;
        break;
      }
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (closed) found = value;  // the last assignment counts, as in a shell
  }
  if (found.compare(0, 5, "$HOME") == 0 && (found.size() == 5 || found[5] == '/')) {
    if (home.empty()) return "";
    found = home + found.substr(5);
  }
  if (found.empty() || found[0] != '/') return "";
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  // A folder set to the home folder itself is switched off.
  if (found == home) return "";
  return found;
}

std::string CaptureDir(const Options& options) {
  if (!options.capture_dir.empty()) return options.capture_dir;
  const std::string pictures = PicturesDir();
  if (!pictures.empty()) return pictures + "/vgademos";
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return std::string(data) + "/vgademos/captures";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/vgademos/captures";
}

// Reserves by creating empty files, one per suffix and all with the same number; on success the
// caller must fill or remove them. O_EXCL makes the creation fail on an existing file, so two
// programs running at once cannot get the same name.
bool ReserveCaptureNames(const std::string& dir, const std::string& program,
                         const std::vector<std::string>& suffixes, std::vector<std::string>& names,
                         std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot make " + dir + ": " + ec.message();
    return false;
  }
  // One counter for every kind of capture: past the highest number there.
  const std::string stem = program + "-" + Today() + "-";
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, stem.size(), stem) != 0) continue;
    // atoi stops at the first character that is no digit: 007-4x3.png counts as 7, and the next
    // capture gets 008. If the directory cannot be listed, the search starts at 1 and steps over
    // taken names.
    highest = std::max(highest, std::atoi(name.c_str() + stem.size()));
  }
  const std::string base = dir + "/" + stem;
  for (int n = highest + 1; n < 100000; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", n);
    names.clear();
    bool taken = false;
    for (const std::string& suffix : suffixes) {
      const std::string name = base + number + suffix;
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        // Saved first, because the unlink calls may change errno.
        const int err = errno;
        // Names already made for this number are given back, so a set is never split over two
        // numbers. A taken name moves on to the next number; other errors end the search.
        for (const std::string& made : names) ::unlink(made.c_str());
        if (err == EEXIST) {
          taken = true;
          break;
        }
        error = "cannot write " + name + ": " + std::strerror(err);
        return false;
      }
      ::close(fd);
      names.push_back(name);
    }
    if (!taken) return true;
  }
  error = "no free name left in " + dir;
  return false;
}

bool StartRecording(std::string& error) {
  C() = Captures{};
  const Run& run = R();
  // Without a record option there is nothing to start, which counts as success.
  if (run.options.record.empty()) return true;
  std::shared_ptr<Recorder> r = Recorder::Open(run.options.record, 0, run.real_time, error);
  if (!r) return false;
  Attach(r, recorder::FormatOf(run.options.record)->Pictures());
  C().whole = std::move(r);
  return true;
}

void CaptureKeyPressed(CaptureKey key, const Picture& picture, int64_t tick, bool before_show) {
  switch (key) {
    case CaptureKey::Screenshot: TakeScreenshot(picture); break;
    // On the shown clock (run/timeline.h), as the recordings take it.
    case CaptureKey::Sound: Toggle(C().sound, ".wav", ShownTime(Now()), "sound"); break;
    case CaptureKey::Video:
      // With before_show the recording starts at the shown tick itself, otherwise one later: shown
      // tick 100 gives 100 or 101 times kUnitsPerTick.
      Toggle(C().video, ".mp4", (ShownTick(tick) + (before_show ? 0 : 1)) * kUnitsPerTick, "video");
      break;
    case CaptureKey::NoCapture: break;
  }
}

bool Recording() { return C().whole || C().video || C().sound; }

void AnnounceFinishedCaptures() {
  auto& finishing = C().finishing;
  for (auto it = finishing.begin(); it != finishing.end();) {
    // Asking first keeps Conclude from waiting on an encoder that is still busy.
    if ((*it)->Done()) {
      Conclude(**it);
      it = finishing.erase(it);
    } else {
      ++it;
    }
  }
}

// Drops the recordings without stopping, awaiting or announcing them. They are detached first
// because the run's adapters hold references too.
void DiscardCaptures() {
  Captures& c = C();
  for (std::shared_ptr<Recorder>* slot : {&c.whole, &c.video, &c.sound})
    if (*slot) Detach(*slot);
  c.whole.reset();
  c.video.reset();
  c.sound.reset();
  c.finishing.clear();
}

bool EndCaptures(Time end, const Picture& final, bool& out_of_memory) {
  Captures& c = C();
  bool ok = true;
  for (std::shared_ptr<Recorder>* slot : {&c.whole, &c.video, &c.sound}) {
    if (!*slot) continue;
    Detach(*slot);
    (*slot)->Stop(end, &final);
    c.finishing.push_back(std::move(*slot));
    slot->reset();
  }
  // A run asked to end gives its encoders a moment for their backlog, then
  // has them leave the rest out and finish at once; meanwhile the watchdog
  // waits for as long as they make progress.
  AwaitOutputs(true);
  if (InterruptRequested()) {
    const int64_t deadline = MonotonicNs() + kBacklogGraceMs * 1'000'000;
    auto pending = [&] {
      return std::any_of(c.finishing.begin(), c.finishing.end(),
                         [](const auto& r) { return r && !r->Done(); });
    };
    while (pending() && MonotonicNs() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto& r : c.finishing)
      if (r) r->DropBacklog();
  }
  for (auto& r : c.finishing) {
    if (r.get() == nullptr) continue;
    const bool whole = r->Path() == R().options.record && !R().options.record.empty();
    recorder::Result result;
    if (whole) {
      // --record says nothing when all went well.
      result = r->Wait();
      if (!result.written || result.dropped > 0 || result.left_out > 0) Complain(result.Describe());
    } else {
      result = Conclude(*r);
    }
    ok = ok && result.written;
    out_of_memory = out_of_memory || result.out_of_memory;
  }
  AwaitOutputs(false);
  c = Captures{};
  return ok;
}

}  // namespace demolib::detail
