// SPDX-License-Identifier: MIT
// Sound recordings as WAV, written by the program itself (libsndfile, as
// --audio-out writes them), so that they need no FFmpeg: from the start of
// the recording to its end, 48 kHz mono 16-bit. The speaker is rendered on
// the run's thread as the run goes; there is no queue, so nothing is ever
// dropped.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "hosts/audio/speaker_render.h"
#include "hosts/audio/wav_format.h"
#include "hosts/recorder/recorder_wav.h"
#include "run/output_file.h"

namespace demolib::recorder {
namespace {

using detail::SampleAt;
using detail::SpeakerRenderer;
using detail::Time;

class WavRecorder final : public Recorder::Impl {
 public:
  WavRecorder(std::string path, Time start) : path_(std::move(path)), start_(SampleAt(start)) {
    renderer_.MoveTo(start_);
  }
  ~WavRecorder() override {
    if (sound_) sf_close(sound_);
  }

  bool Open(bool reserved, std::string& error) {
    if (!file_.Open(path_, error, reserved)) return false;
    SF_INFO info = host::WavInfo();
    // The descriptor stays the file's: it is renamed into place after the close.
    errno = 0;
    sound_ = sf_open_fd(file_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!sound_) {
      const int err = errno;
      error =
          "cannot write " + path_ + ": " + (err != 0 ? std::strerror(err) : sf_strerror(nullptr));
      file_.Abandon();
      return false;
    }
    if (!host::KeepWavUnlessLarge(sound_)) {
      error = "cannot write " + path_ + ": the sound library cannot write large WAV files";
      file_.Abandon();
      return false;
    }
    return true;
  }

  void Frame(const detail::Picture&, int64_t) override {}

  void Tone(Time time, uint16_t hz) override {
    if (stopped_) return;
    const int64_t sample = SampleAt(time);
    renderer_.Add(sample, hz);
    // A change shapes the fade of the kRamp samples before it.
    WriteUpTo(sample - SpeakerRenderer::kRamp);
  }

  void Reach(Time now) override {
    if (stopped_) return;
    const int64_t sample = SampleAt(now) - SpeakerRenderer::kRamp;
    if (sample - renderer_.Position() >= kPiece) WriteUpTo(sample);
  }

  void Stop(Time end, const detail::Picture*) override {
    if (stopped_) return;
    stopped_ = true;
    // A tone still on at the end fades out in the last samples.
    const int64_t sample = std::max(SampleAt(end), start_);
    renderer_.Add(sample, 0);
    WriteUpTo(sample);
    if (!sound_) return;
    const int closed = sf_close(sound_);
    sound_ = nullptr;
    if (closed != 0 && error_.empty())
      error_ = "cannot write " + path_ + ": " + sf_error_number(closed);
  }

  void DropBacklog() override {}
  bool Done() const override { return stopped_; }

  Result Wait() override {
    Result result;
    result.path = path_;
    if (error_.empty()) PlainHeader();
    if (error_.empty()) file_.Commit(error_);
    if (!error_.empty()) {
      file_.Abandon();
      result.error = error_;
      return result;
    }
    result.written = true;
    result.seconds = static_cast<double>(renderer_.Position() - start_) / detail::kSampleRate;
    return result;
  }

  const std::string& Path() const override { return path_; }

 private:
  void WriteUpTo(int64_t sample) {
    std::array<int16_t, 4096> buffer;
    while (sound_ && renderer_.Position() < sample) {
      const auto n =
          static_cast<sf_count_t>(std::min<int64_t>(buffer.size(), sample - renderer_.Position()));
      renderer_.Render(buffer.data(), static_cast<size_t>(n));
      errno = 0;
      if (sf_write_short(sound_, buffer.data(), n) != n) {
        const int err = errno;
        if (error_.empty())
          error_ = "cannot write " + path_ + ": " +
                   (err != 0 ? std::strerror(err) : sf_strerror(sound_));
        sf_close(sound_);
        sound_ = nullptr;
      }
    }
  }

  // The format chunk in the form every reader takes, while the file is a
  // plain WAV.
  void PlainHeader() {
    uint8_t head[128] = {};
    const ssize_t n = ::pread(file_.fd(), head, sizeof head, 0);
    if (n <= 0 || !host::MakePlainPcm(head, static_cast<size_t>(n))) return;
    if (::pwrite(file_.fd(), head, static_cast<size_t>(n), 0) != n)
      error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }

  static constexpr int64_t kPiece = 8192;  // samples written at a time as the run goes

  const std::string path_;
  const int64_t start_;  // the first sample
  detail::OutputFile file_;
  SNDFILE* sound_ = nullptr;
  SpeakerRenderer renderer_;
  std::string error_;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<Recorder::Impl> OpenWav(const std::string& path, Time start, bool reserved,
                                        std::string& error) {
  auto wav = std::make_unique<WavRecorder>(path, start);
  if (!wav->Open(reserved, error)) return nullptr;
  return wav;
}

}  // namespace demolib::recorder
