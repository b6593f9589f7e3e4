// SPDX-License-Identifier: MIT
// Speaker output: the host's sound device (SDL audio) and WAV files
// (libsndfile). Both render through the one SpeakerRenderer.
#include <SDL.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef DEMOS_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "hosts/audio/speaker_render.h"
#include "hosts/audio/speaker_stream.h"
#include "hosts/audio/wav_format.h"
#include "run/clock.h"
#include "run/host.h"
#include "run/messages.h"
#include "run/output_file.h"

namespace demolib::host {
namespace {

using detail::SampleAt;
using detail::SpeakerRenderer;

using detail::MonotonicNs;

// The whole run, from time 0 to the end, as 48 kHz mono 16-bit PCM. Samples
// are written as soon as no later change can alter them, so that memory
// stays small however long the run. The file appears under its name only
// when complete; a write that fails ends the writing, removes what was
// written and fails the run's output. A run cut short still leaves a whole
// file of the sound so far: the emergency sets the header's sizes. To a
// pipe (sound: null) the samples go out as they are, after a header with
// the largest sizes.
class WavAudio final : public AudioSink {
 public:
  WavAudio(SNDFILE* sound, std::unique_ptr<detail::OutputFile> file)
      : sound_(sound), file_(std::move(file)), writing_(true) {
    if (sound_) {
      TakeHead();
      file_->SetRescue(&WavAudio::Rescue, this);
    }
  }
  ~WavAudio() override {
    file_->SetRescue(nullptr, nullptr);
    if (sound_) sf_close(sound_);
  }

  void Tone(Time time, uint16_t hz) override {
    const int64_t sample = SampleAt(time);
    renderer_.Add(sample, hz);
    // A change shapes the fade of the kRamp samples before it.
    WriteUpTo(sample - SpeakerRenderer::kRamp);
  }

  bool Finish(Time end) override {
    // The file ends at the end time; a tone still on there fades out in
    // its last samples rather than stopping on a step.
    const int64_t sample = SampleAt(end);
    renderer_.Add(sample, 0);
    WriteUpTo(sample);
    if (!writing_) return false;
    writing_ = false;
    std::string error;
    if (sound_) {
      file_->SetRescue(nullptr, nullptr);
      const int closed = sf_close(sound_);
      sound_ = nullptr;
      if (closed != 0) {
        Fail("cannot write " + file_->path() + ": " + sf_error_number(closed));
        return false;
      }
      if (!PlainHeader()) return false;
    }
    if (!file_->Commit(error)) {
      Fail(error);
      return false;
    }
    return true;
  }

 private:
  void WriteUpTo(int64_t sample) {
    std::array<int16_t, 4096> buffer;
    while (writing_ && renderer_.Position() < sample) {
      const auto n =
          static_cast<sf_count_t>(std::min<int64_t>(buffer.size(), sample - renderer_.Position()));
      renderer_.Render(buffer.data(), static_cast<size_t>(n));
      if (!sound_) {
        Stream(buffer.data(), static_cast<size_t>(n));
        continue;
      }
      std::string error;
      if (!WriteWavSamples(sound_, buffer.data(), static_cast<size_t>(n), file_->path(), error)) {
        Fail(error);
        sf_close(sound_);
        sound_ = nullptr;
      } else if (!head_ready_.load()) {
        TakeHead();
      }
    }
  }

  // Little-endian samples to the pipe.
  void Stream(const int16_t* samples, size_t n) {
    std::array<uint8_t, 8192> bytes;
    for (size_t i = 0; i < n; ++i) {
      const auto v = static_cast<uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    std::string error;
    if (!file_->Write(bytes.data(), 2 * n, error)) Fail(error);
  }

  // The header as the sound library wrote it at the start, for the rescue.
  void TakeHead() {
    uint8_t head[sizeof head_] = {}, trial[sizeof head_];
    const ssize_t n = ::pread(file_->fd(), head, sizeof head, 0);
    uint64_t size = sizeof head;
    std::memcpy(trial, head, sizeof head);
    if (n <= 0 || SizeWavHeader(trial, static_cast<size_t>(n), size) == 0) return;
    std::memcpy(head_, head, static_cast<size_t>(n));
    head_size_ = static_cast<size_t>(n);
    head_ready_.store(true);
  }

  // Async-signal-safe: the sound written so far made a whole file.
  static bool Rescue(int fd, void* self) {
    const auto* wav = static_cast<const WavAudio*>(self);
    if (!wav->head_ready_.load()) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    uint8_t head[sizeof head_];
    std::memcpy(head, wav->head_, wav->head_size_);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    const size_t start = SizeWavHeader(head, wav->head_size_, size);
    return start > 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
           ::pwrite(fd, head, start, 0) == static_cast<ssize_t>(start);
  }

  // The run's clock has reached now: the samples up to the fade before it
  // are final, so they go out in steady pieces instead of all at the end.
  void Reach(Time now) override {
    const int64_t sample = SampleAt(now) - SpeakerRenderer::kRamp;
    if (sample - renderer_.Position() >= kPiece) WriteUpTo(sample);
  }

  bool PlainHeader() {
    std::string error;
    if (PlainWavHeader(file_->fd(), file_->path(), error)) return true;
    Fail(error);
    return false;
  }

  static constexpr int64_t kPiece = 8192;  // samples written at a time as the run goes

  void Fail(const std::string& line) {
    detail::Complain(line);
    file_->SetRescue(nullptr, nullptr);
    file_->Abandon();
    writing_ = false;
  }

  SNDFILE* sound_;
  std::unique_ptr<detail::OutputFile> file_;
  bool writing_;
  SpeakerRenderer renderer_;
  uint8_t head_[128] = {};
  size_t head_size_ = 0;
  std::atomic<bool> head_ready_{false};
};

// The sound device. The program's thread stamps changes on the run's clock,
// SDL's audio thread pulls samples; SpeakerStream joins the two.
class DeviceAudio final : public AudioSink {
 public:
  static constexpr int kBuffer = 512;  // samples per callback, about 11 ms

  DeviceAudio() : stream_(kBuffer) {}
  ~DeviceAudio() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = std::string("no sound: ") + SDL_GetError();
      return false;
    }
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = detail::kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBuffer;
    want.callback = &DeviceAudio::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, and the
    // callback always gets kBuffer samples in our format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      why = std::string("no sound device: ") + SDL_GetError();
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  bool Plays() const override { return true; }

  void Tone(Time time, uint16_t hz) override {
    stream_.Push(time, hz, MonotonicNs());
    last_change_ = time;
  }

  void Pause(Time at) override { stream_.Push(at, 0, MonotonicNs()); }

  void Resume(Time at, uint16_t hz, int64_t skipped_ns) override {
    stream_.Shift(skipped_ns);
    stream_.Push(at, hz, MonotonicNs());
  }

  bool Finish(Time end) override {
    // Let the last sounds play out before the device closes: a program that
    // exits right after its last click must still be heard clicking.
    stream_.Push(end, 0, MonotonicNs());
    if (last_change_ < 0 || stream_.RenderedThrough(last_change_)) return true;
    const int64_t latency_ns = stream_.Latency() * 1'000'000'000 / detail::kSampleRate;
    const int64_t deadline = MonotonicNs() + 2 * latency_ns + 200'000'000;
    while (!stream_.RenderedThrough(end) && MonotonicNs() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // What was rendered last is still in the device's buffers.
    std::this_thread::sleep_for(std::chrono::nanoseconds(latency_ns));
    return true;
  }

 private:
  static void Callback(void* self, Uint8* data, int bytes) {
    auto* audio = static_cast<DeviceAudio*>(self);
    audio->stream_.Fill(reinterpret_cast<int16_t*>(data), static_cast<size_t>(bytes) / 2,
                        MonotonicNs());
  }

  detail::SpeakerStream stream_;
  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
  Time last_change_ = -1;  // -1: the speaker never changed
};

#ifdef DEMOS_HAVE_ALSA
// ALSA reports a missing sound card in a dozen lines on standard error; SDL
// hands us the reason in one, which is all a silent run should print.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

}  // namespace

std::unique_ptr<AudioSink> MakeDeviceAudio(const Setup& setup, std::string& why) {
  why.clear();
#ifdef DEMOS_HAVE_ALSA
  snd_lib_error_set_handler(&IgnoreAlsaError);
#endif
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, setup.program.c_str());
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
  auto audio = std::make_unique<DeviceAudio>();
  if (!audio->Open(why)) return nullptr;
  return audio;
}

SF_INFO WavInfo() {
  SF_INFO info{};
  info.samplerate = detail::kSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
  return info;
}

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool MakePlainPcm(uint8_t* head, size_t size) {
  if (size < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  // The chunks before the data, to the format chunk.
  for (size_t at = 12; at + 8 <= size;) {
    const uint32_t length = Le32(head + at + 4);
    if (std::memcmp(head + at, "data", 4) == 0) return false;
    if (std::memcmp(head + at, "fmt ", 4) != 0) {
      at += 8 + length + (length & 1);
      continue;
    }
    uint8_t* fmt = head + at + 8;
    // WAVE_FORMAT_EXTENSIBLE of integer PCM (the sub-format's tag is 1) at
    // 16 bits, for which the extensible form says nothing more.
    constexpr uint32_t kExtensible = 40, kPlain = 16;
    if (length != kExtensible || at + 8 + kExtensible > size) return false;
    if (fmt[0] != 0xFE || fmt[1] != 0xFF || fmt[14] != 16 || fmt[15] != 0 || fmt[24] != 1 ||
        fmt[25] != 0)
      return false;
    PutLe32(head + at + 4, kPlain);
    fmt[0] = 1;
    fmt[1] = 0;
    uint8_t* junk = fmt + kPlain;
    std::memcpy(junk, "JUNK", 4);
    PutLe32(junk + 4, kExtensible - kPlain - 8);
    std::memset(junk + 8, 0, kExtensible - kPlain - 8);
    return true;
  }
  return false;
}

size_t SizeWavHeader(uint8_t* head, size_t size, uint64_t& file_size) {
  if (size < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return 0;
  size_t junk = 0, fact = 0, data = 0;
  for (size_t at = 12; at + 8 <= size;) {
    const uint32_t length = Le32(head + at + 4);
    if (std::memcmp(head + at, "data", 4) == 0) {
      data = at;
      break;
    }
    if (std::memcmp(head + at, "JUNK", 4) == 0 && length >= 24) junk = at;
    if (std::memcmp(head + at, "fact", 4) == 0 && length >= 4) fact = at;
    if (length > size) return 0;
    at += 8 + length + (length & 1);
  }
  if (data == 0) return 0;
  const size_t start = data + 8;
  const uint64_t bytes = file_size > start ? (file_size - start) & ~uint64_t{1} : 0;
  file_size = start + bytes;
  const uint64_t samples = bytes / 2;
  if (file_size - 8 <= 0xFFFFFFFFu) {
    PutLe32(head + 4, static_cast<uint32_t>(file_size - 8));
    PutLe32(head + data + 4, static_cast<uint32_t>(bytes));
    if (fact) PutLe32(head + fact + 8, static_cast<uint32_t>(samples));
    MakePlainPcm(head, start);
    return start;
  }
  // Too large for 32-bit sizes: the reserved chunk becomes the 64-bit one.
  if (junk == 0) return 0;
  std::memcpy(head, "RF64", 4);
  PutLe32(head + 4, 0xFFFFFFFFu);
  std::memcpy(head + junk, "ds64", 4);
  for (const auto& [offset, value] :
       {std::pair{0, file_size - 8}, std::pair{8, bytes}, std::pair{16, samples}}) {
    PutLe32(head + junk + 8 + offset, static_cast<uint32_t>(value));
    PutLe32(head + junk + 12 + offset, static_cast<uint32_t>(value >> 32));
  }
  PutLe32(head + data + 4, 0xFFFFFFFFu);
  if (fact) PutLe32(head + fact + 8, 0xFFFFFFFFu);
  return start;
}

void StreamWavHeader(uint8_t (&head)[kStreamHeaderSize]) {
  std::memcpy(head, "RIFF", 4);
  PutLe32(head + 4, 0xFFFFFFFFu);
  std::memcpy(head + 8, "WAVEfmt ", 8);
  PutLe32(head + 16, 16);
  PutLe32(head + 20, 1 | 1 << 16);  // PCM, mono
  PutLe32(head + 24, detail::kSampleRate);
  PutLe32(head + 28, detail::kSampleRate * 2);
  PutLe32(head + 32, 2 | 16 << 16);  // 2 bytes a frame, 16 bits
  std::memcpy(head + 36, "data", 4);
  PutLe32(head + 40, 0xFFFFFFFFu);
}

bool KeepWavUnlessLarge(SNDFILE* sound) {
  // Written as RF64, whose sizes are 64-bit, and turned into a plain WAV
  // at the close when the data fits one (under 4 GiB).
  return sf_command(sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) == SF_TRUE;
}

SNDFILE* OpenWavWriter(int fd, const std::string& path, std::string& why) {
  SF_INFO info = WavInfo();
  errno = 0;
  SNDFILE* sound = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!sound) {
    const int error = errno;
    why =
        "cannot write " + path + ": " + (error != 0 ? std::strerror(error) : sf_strerror(nullptr));
    return nullptr;
  }
  if (!KeepWavUnlessLarge(sound)) {
    sf_close(sound);
    why = "cannot write " + path + ": the sound library cannot write large WAV files";
    return nullptr;
  }
  return sound;
}

bool WriteWavSamples(SNDFILE* sound, const int16_t* samples, size_t n, const std::string& path,
                     std::string& why) {
  const auto count = static_cast<sf_count_t>(n);
  errno = 0;
  if (sf_write_short(sound, samples, count) == count) return true;
  const int error = errno;
  why = "cannot write " + path + ": " + (error != 0 ? std::strerror(error) : sf_strerror(sound));
  return false;
}

// The format chunk in the form every reader takes, while the file is a
// plain WAV.
bool PlainWavHeader(int fd, const std::string& path, std::string& why) {
  uint8_t head[128] = {};
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  if (n <= 0 || !MakePlainPcm(head, static_cast<size_t>(n))) return true;
  if (::pwrite(fd, head, static_cast<size_t>(n), 0) == n) return true;
  why = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}

std::unique_ptr<AudioSink> MakeWavAudio(const std::string& path, std::string& why) {
  auto file = std::make_unique<detail::OutputFile>();
  // A FIFO gets its reader when the user starts one: waited for until then,
  // or until the run is asked to end.
  if (!file->Open(path, why, false, detail::OutputFile::kUntilEndRequest)) return nullptr;
  if (::lseek(file->fd(), 0, SEEK_CUR) < 0 && errno == ESPIPE) {
    // A pipe: no header to go back to.
    uint8_t head[kStreamHeaderSize];
    StreamWavHeader(head);
    if (!file->Write(head, sizeof head, why)) return nullptr;
    return std::make_unique<WavAudio>(nullptr, std::move(file));
  }
  SNDFILE* sound = OpenWavWriter(file->fd(), path, why);
  if (!sound) return nullptr;
  // The header in the file from the start, for a run cut short before the
  // first samples.
  sf_command(sound, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  return std::make_unique<WavAudio>(sound, std::move(file));
}

}  // namespace demolib::host
