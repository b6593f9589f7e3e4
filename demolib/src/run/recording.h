// Recordings of a run: every tick's picture and the speaker, encoded on a
// thread of their own. The run's side of the recorder host, which makes
// them through FFmpeg's libraries (hosts/recorder/recorder.cpp) or refuses
// them in a build without FFmpeg (recorder_none.cpp).
//
// Frame n of a recording started at tick t0 shows tick t0 + n, at
// n / 70.086 s, as a shot of that tick shows it; the speaker track starts at
// the same instant. The container is chosen by the file's name:
//   .mkv   FFV1 (bgr0, lossless) 640x400 with 5:6 pixels, FLAC sound
//   .mp4   H.264 (yuv420p) 960x720, AAC sound
//   .webm  VP9 (yuv420p) 960x720, Opus sound
//   .apng  640x480 RGB frames at the exact 70.086 Hz, no sound
//   .gif   640x480 palette frames, every second tick (35.04 Hz), no sound
//   .wav   the speaker only, 48 kHz 16-bit PCM; .flac the same, compressed
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "machine/machine.h"

namespace demolib::recorder {

enum class Format { Mkv, Mp4, Webm, Apng, Gif, Wav, Flac };
std::optional<Format> FormatOf(const std::string& path);
bool HasPictures(Format format);

// The size of a recording's frames.
struct FrameSize {
  int width, height;
};
FrameSize FrameSizeOf(Format format);

class Recorder {
 public:
  // Opens the file (creating or truncating it). start: when the recording
  // begins; the sound starts there and the pictures at the first tick at or
  // after it (frame 0). real_time: a frame that finds the encoder's queue full is
  // dropped and counted, so the caller never waits; otherwise the caller
  // waits for room and nothing is lost.
  static std::unique_ptr<Recorder> Open(const std::string& path, detail::Time start, bool real_time,
                                        std::string& error);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // A tick's picture; ticks come in ascending order.
  void Frame(const detail::Picture& picture, int64_t tick);
  // A speaker change, in time order.
  void Tone(detail::Time time, uint16_t hz);
  // Ends the recording at time end. final, when given, is the picture then,
  // shown as one more frame at the tick after the last. The encoder drains
  // its queue and closes the file on its own thread; Wait joins it.
  void Stop(detail::Time end, const detail::Picture* final);
  // Whether the file is finished (after Stop).
  bool Done() const;
  // Waits for the file to be finished. Returns false with the reason when
  // it could not be written; message tells what was written (and how many
  // frames the encoder could not keep up with, if any).
  bool Wait(std::string& message);

  const std::string& Path() const;

  class Impl;

 private:
  explicit Recorder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace demolib::recorder
