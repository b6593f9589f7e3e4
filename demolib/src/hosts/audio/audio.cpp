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
#include <chrono>
#include <string>
#include <thread>

#include "hosts/audio/speaker_render.h"
#include "hosts/audio/speaker_stream.h"
#include "run/clock.h"
#include "run/host.h"
#include "run/messages.h"

namespace demolib::host {
namespace {

using detail::SampleAt;
using detail::SpeakerRenderer;

using detail::MonotonicNs;

// The whole run, from time 0 to the end, as 48 kHz mono 16-bit PCM. Samples
// are written as soon as no later change can alter them, so that memory
// stays small however long the run.
class WavAudio final : public AudioSink {
 public:
  WavAudio(SNDFILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~WavAudio() override { Close(); }

  void Tone(Time time, uint16_t hz) override {
    const int64_t sample = SampleAt(time);
    renderer_.Add(sample, hz);
    // A change shapes the fade of the kRamp samples before it.
    WriteUpTo(sample - SpeakerRenderer::kRamp);
  }

  void Finish(Time end) override {
    // The file ends at the end time; a tone still on there fades out in
    // its last samples rather than stopping on a step.
    const int64_t sample = SampleAt(end);
    renderer_.Add(sample, 0);
    WriteUpTo(sample);
    Close();
  }

 private:
  void WriteUpTo(int64_t sample) {
    std::array<int16_t, 4096> buffer;
    while (file_ && renderer_.Position() < sample) {
      const auto n =
          static_cast<sf_count_t>(std::min<int64_t>(buffer.size(), sample - renderer_.Position()));
      renderer_.Render(buffer.data(), static_cast<size_t>(n));
      if (sf_write_short(file_, buffer.data(), n) != n) {
        detail::Complain("cannot write " + path_ + ": " + sf_strerror(file_));
        sf_close(file_);
        file_ = nullptr;
      }
    }
  }

  void Close() {
    if (!file_) return;
    if (sf_close(file_) != 0) detail::Complain("cannot finish " + path_);
    file_ = nullptr;
  }

  SNDFILE* file_;
  std::string path_;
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

  void Finish(Time end) override {
    // Let the last sounds play out before the device closes: a program that
    // exits right after its last click must still be heard clicking.
    stream_.Push(end, 0, MonotonicNs());
    if (last_change_ < 0 || stream_.RenderedThrough(last_change_)) return;
    const int64_t latency_ns = stream_.Latency() * 1'000'000'000 / detail::kSampleRate;
    const int64_t deadline = MonotonicNs() + 2 * latency_ns + 200'000'000;
    while (!stream_.RenderedThrough(end) && MonotonicNs() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // What was rendered last is still in the device's buffers.
    std::this_thread::sleep_for(std::chrono::nanoseconds(latency_ns));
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

std::unique_ptr<AudioSink> MakeWavAudio(const std::string& path, std::string& why) {
  SF_INFO info{};
  info.samplerate = detail::kSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    why = "cannot write " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  // Keep the header's sizes current, so that even a run killed outright
  // leaves a file that plays.
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return std::make_unique<WavAudio>(file, path);
}

}  // namespace demolib::host
