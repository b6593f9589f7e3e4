// SPDX-License-Identifier: MIT
// The machine without the run: this binary links only the hardware and the
// machine's services, so it builds only while the machine calls the run
// through the interface alone.
#include <gtest/gtest.h>

#include <vector>

#include "demolib/heap.h"
#include "demolib/keyboard.h"
#include "demolib/sound.h"
#include "demolib/vga.h"
#include "machine/machine.h"

namespace demolib::detail {
namespace {

struct Fresh : ::testing::Test {
  void SetUp() override {
    InstallRunServices(nullptr);
    M() = Machine{};
  }
  void TearDown() override { InstallRunServices(nullptr); }
};

TEST_F(Fresh, AloneTheClockMovesOnlyWhenACallWaitsAndAnEndThrows) {
  Delay(5);
  EXPECT_EQ(M().now, 5 * kUnitsPerMs);
  WaitRetrace();
  EXPECT_EQ(M().now, kUnitsPerTick);
  // No key will come: a read gets Enter at once.
  EXPECT_EQ(ReadKey(), 13);
  M().heap_limit = 10;
  try {
    Allocate(11);
    FAIL() << "the allocation past the limit returned";
  } catch (const MachineStopped& stop) {
    EXPECT_EQ(stop.code, 203);
    EXPECT_NE(stop.cause.find("out of memory"), std::string::npos) << stop.cause;
  }
}

// An installed run gets what the machine asks, and its clock is the one the
// services read.
class Recording final : public RunServices {
 public:
  Time now = 0;
  std::vector<std::pair<Time, uint16_t>> tones;
  std::vector<Time> advances;
  Time Now() override { return now; }
  bool ClockIsReal() override { return false; }
  void AdvanceTo(Time target) override {
    advances.push_back(target);
    now = target;
  }
  void PumpNow() override {}
  Time NextKeyTime() override { return -1; }
  void CheckInterrupt() override {}
  [[noreturn]] void Exit(uint8_t code) override { throw MachineStopped{code, {}}; }
  [[noreturn]] void RunError(uint8_t code, const std::string& cause, uint16_t, uint16_t) override {
    throw MachineStopped{code, cause};
  }
  void NoteCallAttended(bool) override {}
  Time ProgramNow() override { return now; }
  void NoteCallEnd(Time) override {}
  void SpeakerEvent(Time time, uint16_t hz) override { tones.emplace_back(time, hz); }
  void PaceFlightStep() override {}
};

TEST_F(Fresh, AnInstalledRunHearsTheSpeakerAndMovesTheClock) {
  Recording run;
  run.now = 3 * kUnitsPerTick + 7;
  InstallRunServices(&run);
  ToneOn(440);
  ToneOn(440);  // no change, no event
  WaitRetrace();
  ToneOff();
  const std::vector<std::pair<Time, uint16_t>> tones{{3 * kUnitsPerTick + 7, 440},
                                                     {4 * kUnitsPerTick, 0}};
  EXPECT_EQ(run.tones, tones);
  EXPECT_EQ(run.advances, std::vector<Time>{4 * kUnitsPerTick});
  EXPECT_EQ(M().now, 0);  // the machine's own clock stood still
}

}  // namespace
}  // namespace demolib::detail
