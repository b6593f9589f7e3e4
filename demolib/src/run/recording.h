// SPDX-License-Identifier: MIT
// Recordings of a run: every tick's picture and the speaker, encoded on a
// thread of their own. The run's side of the recorder host, which writes
// .wav itself (hosts/recorder/recorder_wav.cpp) and makes the rest through
// FFmpeg's libraries in a plugin loaded only when a recording starts
// (recorder.cpp, loaded by recorder_open.cpp), or refuses them in a build
// without FFmpeg.
//
// Frame n of a recording started at tick t0 shows tick t0 + n, at
// n / 70.086 s, as a shot of that tick shows it; the speaker track starts at
// the same instant. The container is chosen by the file's name (kFormats):
// .mkv lossless with 5:6 pixels, .mp4 and .webm 4:3, .apng at the exact
// 70.086 Hz, .gif every second tick (35.04 Hz), .wav and .flac the speaker
// only, 48 kHz 16-bit.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "hardware/picture.h"
#include "hardware/time.h"

namespace demolib::recorder {

// The kinds of recording, each row of kFormats below.
enum class Kind { Mkv, Mp4, Webm, Apng, Gif, Wav, Flac };

// The size of a recording's frames.
struct FrameSize {
  int width, height;
};

// A kind of recording: how the file's name ends, what it holds and
// FFmpeg's names for its muxer and encoders. The one list of them, for the
// options, the recorder and the build without it.
struct Format {
  const char* suffix;  // lower case; the name's ending in any case
  Kind kind;
  FrameSize frame;    // {0, 0} without pictures
  const char* muxer;  // libavformat's
  const char* video;  // libavcodec's encoders; nullptr for none
  const char* audio;

  constexpr bool Pictures() const { return video != nullptr; }
};

inline constexpr Format kFormats[] = {
    // The exact picture as PNG frames of its palette indexes: graphics
    // doubled, text in 8-dot cells; 5:6 pixels.
    {".mkv", Kind::Mkv, {640, 400}, "matroska", "png", "flac"},
    // 640x480 is 320x200 doubled in width, so every 4:2:0 chroma sample
    // is one pixel's wide, at a third of 960x720's encoding cost.
    {".mp4", Kind::Mp4, {640, 480}, "mp4", "libx264", "aac"},
    {".webm", Kind::Webm, {640, 480}, "webm", "libvpx-vp9", "libopus"},
    // APNG holds one palette for all frames, and the palette turns: RGB.
    {".apng", Kind::Apng, {640, 480}, "apng", "apng", nullptr},
    {".gif", Kind::Gif, {640, 480}, "gif", "gif", nullptr},
    {".wav", Kind::Wav, {0, 0}, "wav", nullptr, "pcm_s16le"},
    {".flac", Kind::Flac, {0, 0}, "flac", nullptr, "flac"},
};

// The format a file's name asks for, or nullptr.
inline const Format* FormatOf(std::string_view path) {
  for (const Format& f : kFormats) {
    const std::string_view suffix = f.suffix;
    if (path.size() < suffix.size()) continue;
    const std::string_view end = path.substr(path.size() - suffix.size());
    if (std::equal(end.begin(), end.end(), suffix.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return &f;
  }
  return nullptr;
}

// ".mkv, .mp4, ... or .flac", for messages.
inline std::string SuffixList() {
  std::string list;
  for (const Format& f : kFormats) {
    if (!list.empty()) list += &f == std::end(kFormats) - 1 ? " or " : ", ";
    list += f.suffix;
  }
  return list;
}

// What became of a recording.
struct Result {
  bool written = false;  // false: error says why
  std::string error;
  std::string path;
  bool pictures = false;
  int64_t frames = 0;          // pictures in the file
  double seconds = 0;          // the time the file spans
  int64_t dropped = 0;         // real time: frames the encoder could not keep up with
  int64_t left_out = 0;        // the backlog left out when the run was asked to end
  bool out_of_memory = false;  // the encoder ran out of memory (error says so)

  // One line: what was written and what is missing, or the error.
  std::string Describe() const {
    if (!written) return error;
    char line[64];
    if (pictures)
      std::snprintf(line, sizeof line, ": %lld frames, %.2f s", static_cast<long long>(frames),
                    seconds);
    else
      std::snprintf(line, sizeof line, ": %.2f s of sound", seconds);
    std::string text = path + line;
    if (dropped > 0)
      text += "; the encoder fell behind and " + std::to_string(dropped) +
              " frames are missing (the picture before each gap stands for it)";
    if (left_out > 0)
      text += "; the run was ended before the encoder caught up, and its last " +
              std::to_string(left_out) + " frames are missing";
    return text;
  }
};

class Recorder {
 public:
  // What makes a recording: the WAV writer built into every program, or
  // the recorder plugin's encoders (hosts/recorder/).
  class Impl {
   public:
    virtual ~Impl() = default;
    virtual void Frame(const detail::Picture& picture, int64_t tick) = 0;
    virtual void Tone(detail::Time time, uint16_t hz) = 0;
    virtual void Reach(detail::Time now) = 0;
    virtual void Stop(detail::Time end, const detail::Picture* final) = 0;
    virtual void DropBacklog() = 0;
    virtual bool Done() const = 0;
    virtual Result Wait() = 0;
    virtual const std::string& Path() const = 0;
  };

  // Opens the file: written beside its name, and put in place (replacing
  // what was there) once finished, so that a recording that fails or is cut
  // short leaves nothing. start: when the recording
  // begins; the sound starts there and the pictures at the first tick at or
  // after it (frame 0). real_time: a frame that finds the encoder's queue full is
  // dropped and counted, so the caller never waits; otherwise the caller
  // waits for room and nothing is lost. reserved: path is an empty file
  // made to hold the name, removed too when the recording fails. Throws
  // std::bad_alloc when memory or the encoder's thread is missing.
  // A .wav is written by the program itself; every other kind by the
  // recorder plugin, loaded the first time one is asked for.
  static std::unique_ptr<Recorder> Open(const std::string& path, detail::Time start, bool real_time,
                                        std::string& error, bool reserved = false);
  // Whether every kind of recording can be made here (the recorder plugin
  // is there; it is not loaded to tell).
  static bool Available();
  // When not: why, as the end of a line ("vgademos-recorder adds ...").
  static std::string Missing();
  // Whether this build has the plugin at all (false: built without FFmpeg).
  static bool HasPlugin();

  explicit Recorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // A tick's picture; ticks come in ascending order.
  void Frame(const detail::Picture& picture, int64_t tick) { impl_->Frame(picture, tick); }
  // A speaker change, in time order.
  void Tone(detail::Time time, uint16_t hz) { impl_->Tone(time, hz); }
  // The run's clock has reached now (no change comes before it): a
  // recording of sound only writes it as the run goes.
  void Reach(detail::Time now) { impl_->Reach(now); }
  // Frame, Tone and Reach throw std::bad_alloc once the encoder has run
  // out of memory, so that the run ends with its out-of-memory stop.
  // Ends the recording at time end. final, when given, is the picture then,
  // shown as one more frame at the tick after the last. The encoder drains
  // its queue and closes the file on its own thread; Wait joins it.
  void Stop(detail::Time end, const detail::Picture* final) { impl_->Stop(end, final); }
  // After Stop: the frames still waiting for the encoder are left out (and
  // counted in Wait's message), and the file is finished at once.
  void DropBacklog() { impl_->DropBacklog(); }
  // Whether the file is finished (after Stop).
  bool Done() const { return impl_->Done(); }
  // Waits for the file to be finished and says what became of it.
  Result Wait() { return impl_->Wait(); }

  const std::string& Path() const { return impl_->Path(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// The recorder plugin's entry point, and the build it must come from: a
// plugin of another build is not loaded. format is FormatOf(path), a kind
// the plugin makes (every kind but .wav).
#define DEMOS_RECORDER_ENTRY vgademos_recorder_open_1
#define DEMOS_RECORDER_BUILD_SYMBOL vgademos_recorder_build
#define DEMOS_RECORDER_STRING(name) DEMOS_RECORDER_STRING_(name)
#define DEMOS_RECORDER_STRING_(name) #name
using OpenFunction = Recorder::Impl* (*)(const std::string& path, const Format& format,
                                         detail::Time start, bool real_time, bool reserved,
                                         std::string& error);

}  // namespace demolib::recorder
