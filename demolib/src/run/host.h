// The host side of the platform: what a display backend (headless, window,
// terminal) and an audio backend implement, and how they feed input back.
// Programs never see this header.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "machine/machine.h"
#include "run/options.h"

namespace demolib::host {

// The writer's pause per flight step on a real-time display: a letter aimed
// at row 1 is in flight for 23 steps, over 50 ms, so at least three pictures
// show it on its way; the longest end screen (about 10,000 steps) types in
// under 30 seconds.
inline constexpr detail::Time kRealTimeFlightStepPause = 22 * detail::kUnitsPerMs / 10;

class Display {
 public:
  virtual ~Display() = default;
  // Real-time displays run the clock in real time; headless does not.
  virtual bool RealTime() const = 0;
  // Shows the state at a tick. A real-time display that is behind is called
  // only for the latest tick due.
  virtual void Present(const detail::Machine& m, int64_t tick) = 0;
  // Polls host input; keys go to QueueKey / PressCtrlBreak / RequestInterrupt.
  virtual void Pump() {}
  // Pause after each flight step of the writer, in clock units.
  virtual detail::Time FlightStepPause() const { return 0; }
  // The program has ended with code. ended_on_key_read: its last service call
  // was a key read. Returns the exit code to use (a display may keep the end
  // screen up until a key or a close, and report 255 for an interruption).
  virtual int Finish(const detail::Machine& m, int code, bool ended_on_key_read) {
    (void)m;
    (void)ended_on_key_read;
    return code;
  }
};

class Audio {
 public:
  virtual ~Audio() = default;
  virtual void Tone(detail::Time time, uint16_t hz) = 0;  // hz 0: off
  virtual void Finish(detail::Time end) { (void)end; }
};

// Backends. A factory returns nullptr and fills why when it cannot run here.
std::unique_ptr<Display> MakeHeadlessDisplay(const Options& options);
std::unique_ptr<Display> MakeWindowDisplay(const Options& options, std::string& why);
std::unique_ptr<Display> MakeTerminalDisplay(const Options& options, std::string& why);
// Sound through the host's audio device; nullptr when there is none.
std::unique_ptr<Audio> MakeDeviceAudio(const Options& options, std::string& why);
// The speaker written to a WAV file (48 kHz, mono, 16-bit).
std::unique_ptr<Audio> MakeWavAudio(const std::string& path, std::string& why);

// Input from the host.
void QueueKey(uint8_t character, uint8_t scan);
void PressCtrlBreak();
void RequestInterrupt();  // async-signal-safe

}  // namespace demolib::host
