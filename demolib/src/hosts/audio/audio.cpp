// Speaker output: the host's sound device (SDL audio) and WAV files
// (libsndfile). Both render through the one SpeakerRenderer.
#include <SDL.h>
#include <sndfile.h>
#include <time.h>
#ifdef DEMOS_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <array>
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
// written and fails the run's output.
class WavAudio final : public AudioSink {
 public:
  WavAudio(SNDFILE* sound, std::unique_ptr<detail::OutputFile> file)
      : sound_(sound), file_(std::move(file)) {}
  ~WavAudio() override {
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
    if (!sound_) return false;
    const int closed = sf_close(sound_);
    sound_ = nullptr;
    std::string error;
    if (closed != 0) {
      Fail("cannot write " + file_->path() + ": " + sf_error_number(closed));
      return false;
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
    while (sound_ && renderer_.Position() < sample) {
      const auto n =
          static_cast<sf_count_t>(std::min<int64_t>(buffer.size(), sample - renderer_.Position()));
      renderer_.Render(buffer.data(), static_cast<size_t>(n));
      errno = 0;
      if (sf_write_short(sound_, buffer.data(), n) != n) {
        const int error = errno;
        Fail("cannot write " + file_->path() + ": " +
             (error != 0 ? std::strerror(error) : sf_strerror(sound_)));
        sf_close(sound_);
        sound_ = nullptr;
      }
    }
  }

  void Fail(const std::string& line) {
    detail::Complain(line);
    file_->Abandon();
  }

  SNDFILE* sound_;
  std::unique_ptr<detail::OutputFile> file_;
  SpeakerRenderer renderer_;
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

  void Tone(Time time, uint16_t hz) override {
    stream_.Push(time, hz, MonotonicNs());
    last_change_ = time;
  }

  void Pause(Time at) override {
    stream_.Push(at, 0, MonotonicNs());
    paused_ns_ = MonotonicNs();
  }

  void Resume(Time at, uint16_t hz) override {
    stream_.Shift(MonotonicNs() - paused_ns_);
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
  int64_t paused_ns_ = 0;  // the host's clock when the run paused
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

bool KeepWavUnlessLarge(SNDFILE* sound) {
  // Written as RF64, whose sizes are 64-bit, and turned into a plain WAV
  // at the close when the data fits one (under 4 GiB).
  return sf_command(sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) == SF_TRUE;
}

std::unique_ptr<AudioSink> MakeWavAudio(const std::string& path, std::string& why) {
  auto file = std::make_unique<detail::OutputFile>();
  if (!file->Open(path, why)) return nullptr;
  SF_INFO info = WavInfo();
  // The descriptor stays ours: the file is renamed into place after the close.
  errno = 0;
  SNDFILE* sound = sf_open_fd(file->fd(), SFM_WRITE, &info, SF_FALSE);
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
  return std::make_unique<WavAudio>(sound, std::move(file));
}

}  // namespace demolib::host
