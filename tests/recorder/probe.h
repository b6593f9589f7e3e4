// ffprobe and ffmpeg as the judges of recordings.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "run.h"

namespace testing_support {

// key=value lines of ffprobe for one stream ("v:0", "a:0") and the format,
// frames counted by decoding.
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file,
                                                const std::string& stream) {
  const ChildResult r =
      RunChild("/usr/bin/ffprobe",
               {"-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                "stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate,avg_frame_rate,"
                "nb_read_frames,pix_fmt,sample_rate,channels,duration,start_time:format=duration",
                "-of", "default=nw=1", file.string()},
               ".");
  std::map<std::string, std::string> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    // The stream's duration comes first; the format's is "format_duration".
    out[out.count(key) && key == "duration" ? "format_duration" : key] = line.substr(eq + 1);
  }
  return out;
}

// The decoded video as raw RGB (every frame as stored, none dropped or
// repeated), or the sound as 16-bit mono PCM.
inline std::string DecodeVideoRgb(const std::filesystem::path& file) {
  return RunChild("/usr/bin/ffmpeg",
                  {"-v", "error", "-i", file.string(), "-map", "0:v:0", "-fps_mode", "passthrough",
                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                  ".")
      .out;
}
inline std::string DecodeSound(const std::filesystem::path& file) {
  return RunChild(
             "/usr/bin/ffmpeg",
             {"-v", "error", "-i", file.string(), "-map", "0:a:0", "-f", "s16le", "-ac", "1", "-"},
             ".")
      .out;
}

}  // namespace testing_support
