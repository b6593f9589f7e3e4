// SPDX-License-Identifier: MIT
// ffprobe and ffmpeg as the judges of recordings.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "run.h"

namespace testing_support {

// The tools run in the file's own folder (their output goes there), so
// that tests running at the same time do not share it.
inline std::filesystem::path ChildDir(const std::filesystem::path& file) {
  return std::filesystem::absolute(file).parent_path();
}

// key=value lines of ffprobe for one stream ("v:0", "a:0") and the format,
// frames counted by decoding.
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file,
                                                const std::string& stream) {
  const ChildResult r =
      RunChild("/usr/bin/ffprobe",
               {"-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                "stream=codec_name,profile,width,height,sample_aspect_ratio,display_aspect_ratio,"
                "r_frame_rate,avg_frame_rate,"
                "nb_read_frames,pix_fmt,sample_rate,channels,duration,start_time:format=duration",
                "-of", "default=nw=1", std::filesystem::absolute(file).string()},
               ChildDir(file));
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
                  {"-v", "error", "-i", std::filesystem::absolute(file).string(), "-map", "0:v:0",
                   "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                  ChildDir(file))
      .out;
}
inline std::string DecodeSound(const std::filesystem::path& file) {
  return RunChild("/usr/bin/ffmpeg",
                  {"-v", "error", "-i", std::filesystem::absolute(file).string(), "-map", "0:a:0",
                   "-f", "s16le", "-ac", "1", "-"},
                  ChildDir(file))
      .out;
}

}  // namespace testing_support
