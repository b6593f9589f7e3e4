// SPDX-License-Identifier: MIT
// Where recordings come from: .wav from the program itself, every other
// kind from the recorder plugin, which links FFmpeg's libraries. The plugin
// is loaded the first time such a recording starts, so that a run that
// records no video loads none of FFmpeg; it lies at a fixed place relative
// to the program (DEMOS_RECORDER_FROM_BIN), as installed and in the build
// tree alike, and only one of the same build is taken.
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "hosts/recorder/recorder_wav.h"
#include "run/recording.h"

// Defined where the recorder is linked into the program itself (its own
// tests), else null.
extern "C" __attribute__((weak)) demolib::recorder::Recorder::Impl* DEMOS_RECORDER_ENTRY(
    const std::string& path, const demolib::recorder::Format& format, demolib::detail::Time start,
    bool real_time, bool reserved, std::string& error);

namespace demolib::recorder {
namespace {

bool IsWav(const Format& format) { return format.kind == Kind::Wav; }

// The plugin's file, relative to the running program's folder.
std::string PluginPath() {
#ifdef DEMOS_RECORDER_FROM_BIN
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  // Without /proc (a chroot that has not mounted it), where it is installed.
  if (n <= 0) return DEMOS_RECORDER_INSTALLED;
  std::string dir(self, static_cast<size_t>(n));
  dir.erase(dir.find_last_of('/') + 1);
  return dir + DEMOS_RECORDER_FROM_BIN "/" DEMOS_RECORDER_FILE;
#else
  return "";
#endif
}

struct Plugin {
  bool tried = false;
  OpenFunction open = nullptr;
  std::string error;  // why there is none
};

Plugin& Loaded() {
  static Plugin plugin;
  if (plugin.tried) return plugin;
  plugin.tried = true;
  if (&DEMOS_RECORDER_ENTRY != nullptr) {
    plugin.open = &DEMOS_RECORDER_ENTRY;
    return plugin;
  }
  const std::string path = PluginPath();
  if (path.empty() || ::access(path.c_str(), F_OK) != 0) {
    plugin.error = Recorder::Missing();
    return plugin;
  }
  // Never unloaded: its threads and objects live as long as the run.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    plugin.error = "cannot load the recorder " + (why ? std::string(why) : path);
    return plugin;
  }
  const auto* build =
      static_cast<const char*>(::dlsym(handle, DEMOS_RECORDER_STRING(DEMOS_RECORDER_BUILD_SYMBOL)));
  if (!build || std::string(build) != DEMOS_RECORDER_BUILD) {
    plugin.error = "the recorder " + path + " is of another build (" + (build ? build : "none") +
                   ", not " DEMOS_RECORDER_BUILD "): reinstall vgademos-recorder";
    return plugin;
  }
  plugin.open =
      reinterpret_cast<OpenFunction>(::dlsym(handle, DEMOS_RECORDER_STRING(DEMOS_RECORDER_ENTRY)));
  if (!plugin.open) plugin.error = "the recorder " + path + " has no entry point";
  return plugin;
}

}  // namespace

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, detail::Time start,
                                         bool real_time, std::string& error, bool reserved) {
  const Format* format = FormatOf(path);
  if (!format) {
    error = "cannot record to " + path + ": unknown kind of file";
    return nullptr;
  }
  if (IsWav(*format)) {
    auto wav = OpenWav(path, start, reserved, error);
    if (!wav) return nullptr;
    return std::make_unique<Recorder>(std::move(wav));
  }
  Plugin& plugin = Loaded();
  if (!plugin.open) {
    error = "cannot record to " + path + ": " + plugin.error;
    return nullptr;
  }
  std::unique_ptr<Impl> impl(plugin.open(path, *format, start, real_time, reserved, error));
  if (!impl) return nullptr;
  return std::make_unique<Recorder>(std::move(impl));
}

bool Recorder::Available() {
  if (&DEMOS_RECORDER_ENTRY != nullptr) return true;
  const std::string path = PluginPath();
  return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

bool Recorder::HasPlugin() {
#ifdef DEMOS_RECORDER_FROM_BIN
  return true;
#else
  return &DEMOS_RECORDER_ENTRY != nullptr;
#endif
}

std::string Recorder::Missing() {
  std::string kinds;
  for (const Format& f : kFormats) {
    if (IsWav(f)) continue;
    if (!kinds.empty()) kinds += &f == std::end(kFormats) - 1 ? " and " : ", ";
    kinds += f.suffix;
  }
#ifdef DEMOS_RECORDER_FROM_BIN
  return "vgademos-recorder adds " + kinds + " recordings, and it is not installed";
#else
  return "this build has no recorder for " + kinds + " (it was built without FFmpeg)";
#endif
}

}  // namespace demolib::recorder
