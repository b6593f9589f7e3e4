// SPDX-License-Identifier: MIT
// Seeks back through the timeline's checkpoints: each of the three
// programs, driven by a scripted real-time display that pauses, seeks to
// random ticks in any order (the animation and the end screen, keys given
// on the way) and now and then plays on in real time, must stand at every
// target exactly as a run from tick 0 paused there: the same picture, video
// memory, state record, heap blocks, keyboard, speaker and the run's values
// the sound's timing comes from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "demolib/heap.h"
#include "demolib/runtime.h"
#include "demolib/textfile.h"
#include "demolib/vga.h"
#include "glowblobs.h"
#include "machine/machine.h"
#include "plasmascroll.h"
#include "pointcloud.h"
#include "run/checkpoint.h"
#include "run/state.h"
#include "run/test_display.h"

using namespace demolib;
using namespace demolib::detail;

namespace {

uint64_t Mix(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

template <typename T>
uint64_t MixValue(uint64_t h, const T& value) {
  return Mix(h, &value, sizeof value);
}

// The program's whole state where the run is paused, and its picture.
struct Moment {
  uint64_t picture = 0, memory = 0, program = 0, machine = 0, run = 0;
  std::vector<uint8_t> state;
};

const void* g_state = nullptr;
size_t g_state_size = 0;

Moment Now(const Picture& p) {
  Moment m;
  constexpr uint64_t kStart = 14695981039346656037ULL;
  m.picture = MixValue(kStart, p.text);
  // In text mode the pixels are what the last graphics scanout left.
  if (!p.text) {
    m.picture = Mix(m.picture, p.pixels.data(), p.pixels.size());
    m.picture = Mix(m.picture, p.palette.data(), sizeof p.palette);
  }
  m.picture = Mix(m.picture, p.cells.data(), sizeof p.cells);
  m.picture = MixValue(MixValue(m.picture, p.cursor_x), p.cursor_y);
  m.memory = Mix(kStart, FrameBuffer.data(), FrameBuffer.size());
  const Machine& mc = M();
  // The state record with its pointers to heap blocks as the blocks'
  // numbers: each run has its blocks where its allocations put them.
  m.state.assign(static_cast<const uint8_t*>(g_state),
                 static_cast<const uint8_t*>(g_state) + g_state_size);
  for (size_t at = 0; at + sizeof(void*) <= m.state.size(); at += alignof(void*)) {
    void* word;
    std::memcpy(&word, m.state.data() + at, sizeof word);
    for (size_t i = 0; i < mc.heap.blocks.size(); ++i)
      if (word == mc.heap.blocks[i].get()) {
        const uintptr_t number = i + 1;
        std::memcpy(m.state.data() + at, &number, sizeof number);
      }
  }
  m.program = Mix(kStart, m.state.data(), m.state.size());
  for (size_t i = 0; i < mc.heap.blocks.size(); ++i)
    m.program = Mix(m.program, mc.heap.blocks[i].get(), mc.heap.sizes[i]);
  m.machine = Mix(kStart, &mc.vga, sizeof mc.vga);
  m.machine = Mix(m.machine, mc.text.cells.data(), sizeof mc.text.cells);
  m.machine = MixValue(MixValue(m.machine, mc.text.cursor_x), mc.text.cursor_y);
  for (uint16_t word : mc.keyboard.queue) m.machine = MixValue(m.machine, word);
  m.machine = MixValue(m.machine, mc.keyboard.pending_scan);
  m.machine = MixValue(m.machine, mc.keyboard.break_check);
  m.machine = MixValue(m.machine, mc.keyboard.break_noted);
  m.machine = MixValue(m.machine, mc.now);
  m.machine = MixValue(m.machine, mc.tone_hz);
  m.machine = MixValue(m.machine, mc.rand_seed);
  m.machine = MixValue(m.machine, mc.heap.used);
  m.machine = MixValue(m.machine, mc.heap.blocks.size());
  const Run& run = R();
  m.run = MixValue(kStart, run.moment.tick);
  m.run = MixValue(m.run, run.moment.call_end);
  m.run = MixValue(m.run, run.moment.flight_beat);
  m.run = MixValue(m.run, run.moment.last_tone_time);
  m.run = MixValue(m.run, run.moment.last_call_was_key_read);
  m.run = MixValue(m.run, run.log.keys.size());
  return m;
}

// One step of a script: seek to tick, then play on in real time for play
// ticks (0: seek on at once).
struct Step {
  int64_t tick;
  int64_t play;
  bool drop = false;  // then drops the keys after the tick (Delete)
};

struct Script {
  std::vector<Step> steps;
  size_t next = 0;
  int64_t expect = -1;  // the target sought last
  bool recorded = true;
  int64_t play_until = -1;
  std::vector<std::pair<int64_t, Moment>> seen;
  std::vector<bool> back;  // whether each was reached by a seek back
  Picture shown;
  int64_t end = -1;  // the tick the program ended at
};
Script g_script;

class ScriptedDisplay final : public host::Display {
 public:
  bool RealTime() const override { return true; }
  void Show(const Picture& picture, int64_t) override { g_script.shown = picture; }
  void End(const Picture&, int) override { g_script.end = R().moment.tick; }
  void Pump(host::Input& input) override {
    Script& s = g_script;
    // A long seek pumps the display on its way: it goes on there.
    if (R().timeline.state == TimelineState::Seeking) return;
    if (input.Paused()) {
      if (!s.recorded && R().moment.tick == s.expect) {
        s.seen.emplace_back(s.expect, Now(s.shown));
        s.recorded = true;
        if (s.steps[s.next - 1].drop) input.DropLaterKeys();
        const int64_t play = s.steps[s.next - 1].play;
        if (play > 0) {
          s.play_until = s.expect + play;
          input.Resume();
          return;
        }
      }
      SeekOn(input);
      return;
    }
    if (s.next == 0 || (s.play_until >= 0 && R().moment.tick >= s.play_until)) {
      s.play_until = -1;
      SeekOn(input);
    }
  }

 private:
  static void SeekOn(host::Input& input) {
    Script& s = g_script;
    if (s.next == s.steps.size()) {
      input.Close();
      return;
    }
    s.expect = s.steps[s.next++].tick;
    s.back.push_back(s.expect < R().moment.tick);
    s.recorded = false;
    input.SeekTo(s.expect);
  }
};

std::unique_ptr<host::Display> MakeScripted() { return std::make_unique<ScriptedDisplay>(); }

struct Program {
  const char* name;
  void (*body)();
  void (*reset)();
  ProgramUses uses;
  std::vector<std::string> options;
  int64_t last;  // targets up to here
};

int RunScript(const Program& program, const std::vector<std::string>& extra, const Script& script) {
  g_script = script;
  std::vector<std::string> args{program.name, "--mute"};
  args.insert(args.end(), program.options.begin(), program.options.end());
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  OverrideDisplay(MakeScripted);
  const int code = RunProgram(static_cast<int>(args.size()), argv.data(), program.name,
                              program.body, program.reset, program.uses);
  OverrideDisplay(nullptr);
  return code;
}

// A script that starts paused at tick (--pause-at: a seek from tick 0).
Script StartingAt(int64_t tick) {
  Script script;
  script.steps.push_back({tick, 0});
  script.next = 1;
  script.back.push_back(false);
  script.expect = tick;
  script.recorded = false;
  return script;
}

// Each arrival by a seek back against a run from tick 0 straight there
// (--pause-at). A step forward starts the clock from the pause's real
// time, a little after the tick, and is not what is tried here.
void ExpectAsFromTickZero(const Program& program, int code, size_t at_least) {
  const std::vector<std::pair<int64_t, Moment>> seen = g_script.seen;
  const std::vector<bool> back = g_script.back;
  std::vector<std::pair<int64_t, Moment>> compared;
  for (size_t i = 0; i < seen.size(); ++i)
    if (back[i]) compared.push_back(seen[i]);
  EXPECT_GE(compared.size(), at_least);
  std::map<int64_t, Moment> from_zero;
  for (const auto& [tick, moment] : compared) {
    if (from_zero.count(tick)) continue;
    const Script alone = StartingAt(tick);
    EXPECT_EQ(RunScript(program, {"--pause-at=" + std::to_string(tick)}, alone), code);
    ASSERT_EQ(g_script.seen.size(), 1U) << tick;
    EXPECT_EQ(detail::Checkpoints().restored, 0);
    from_zero[tick] = g_script.seen[0].second;
  }
  for (const auto& [tick, moment] : compared) {
    const Moment& want = from_zero[tick];
    EXPECT_EQ(moment.picture, want.picture) << program.name << " picture at tick " << tick;
    EXPECT_EQ(moment.memory, want.memory) << program.name << " video memory at tick " << tick;
    EXPECT_EQ(moment.program, want.program) << program.name << " state at tick " << tick;
    EXPECT_EQ(moment.machine, want.machine) << program.name << " machine at tick " << tick;
    EXPECT_EQ(moment.run, want.run) << program.name << " run at tick " << tick;
  }
}

class Checkpoints : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { std::filesystem::current_path(DEMOS_SOURCE_DIR "/data"); }
};

const Program kPrograms[] = {
    {"pointcloud",
     pointcloud::Main,
     [] { pointcloud::G = {}; },
     {.files = true,
      .heap = true,
      .break_check = true,
      .state = &pointcloud::G,
      .state_size = sizeof pointcloud::G},
     {"--keys=1900:x"},
     5200},
    {"plasmascroll",
     plasmascroll::Main,
     [] { plasmascroll::G = {}; },
     {.random = true,
      .heap = true,
      .state = &plasmascroll::G,
      .state_size = sizeof plasmascroll::G},
     {"--seed=12345", "--keys=1500:x"},
     5600},
    {"glowblobs",
     glowblobs::Main,
     [] { glowblobs::G = {}; },
     {.state = &glowblobs::G, .state_size = sizeof glowblobs::G},
     {"--seed=99", "--keys=1300:x"},
     4800},
};

TEST_P(Checkpoints, EverySeekBackLandsWhereARunFromTickZeroDoes) {
  const Program& program = kPrograms[GetParam()];
  g_state = program.uses.state;
  g_state_size = program.uses.state_size;
  // Where the program ends by itself (plasmascroll and glowblobs after
  // their end screens), which no seek goes past.
  RunScript(program, {"--pause-at=1000000"}, StartingAt(1'000'000));
  const int64_t last = g_script.end > 0 ? g_script.end - 2 : 1'000'000;
  ASSERT_GT(last, program.last / 2);
  // Straight to the far end, as a run from tick 0 would, so that
  // checkpoints stand all the way; then random ticks, single steps and
  // seconds back, and real-time play now and then.
  std::mt19937 random(static_cast<unsigned>(GetParam()) + 2027);
  Script script = StartingAt(std::min(last, program.last));
  int64_t at = script.expect;
  for (int i = 0; i < 48; ++i) {
    int64_t tick;
    switch (i % 6) {
      case 1: tick = std::max<int64_t>(at - 1, 1); break;   // one tick back
      case 3: tick = std::max<int64_t>(at - 70, 1); break;  // a second back
      default: tick = std::uniform_int_distribution<int64_t>(1, script.expect)(random);
    }
    const int64_t play = i % 12 == 5 ? 160 : 0;  // past a checkpoint's spacing
    tick = std::min(tick, script.expect - play);
    script.steps.push_back({tick, play});
    at = tick + play;
  }
  const int code = RunScript(program, {"--pause-at=" + std::to_string(script.expect)}, script);
  EXPECT_EQ(code, 255) << "the close";
  const CheckpointFigures figures = detail::Checkpoints();
  ASSERT_EQ(g_script.seen.size(), script.steps.size()) << "not every seek arrived";
  EXPECT_GT(figures.restored, 20) << "the seeks back did not go through checkpoints";
  EXPECT_LT(figures.bytes, size_t{8} << 20);

  ExpectAsFromTickZero(program, code, 20);
}

// A program that takes a heap block late (at frame 300) and draws from it.
struct LateState {
  uint8_t* block;
  int32_t frame;
};
LateState g_late{};

void LateBody() {
  SetVideoMode(0x13);
  for (;;) {
    WaitRetrace();
    ++g_late.frame;
    if (g_late.frame == 300) g_late.block = static_cast<uint8_t*>(Allocate(64));
    if (!g_late.block) continue;
    uint8_t& cell = g_late.block[g_late.frame % 64];
    cell = static_cast<uint8_t>(cell + 1);
    PutPixel(static_cast<uint16_t>(g_late.frame % 320), 10, cell);
  }
}

// Back before the block, forward past it (taken anew, elsewhere), back to
// where older checkpoints still point to the block it replaced: those must
// not be put back.
TEST(CheckpointsOfAHeapBlockTakenLate, AreNotPutBackOverTheBlockTakenAgain) {
  const Program late{"late",
                     LateBody,
                     [] { g_late = {}; },
                     {.heap = true, .state = &g_late, .state_size = sizeof g_late},
                     {},
                     0};
  g_state = &g_late;
  g_state_size = sizeof g_late;
  Script script = StartingAt(900);
  for (int64_t tick : {100, 1000, 850, 849, 500, 120, 950, 899}) script.steps.push_back({tick, 0});
  const int code = RunScript(late, {"--pause-at=900"}, script);
  ASSERT_EQ(g_script.seen.size(), script.steps.size()) << "not every seek arrived";
  EXPECT_GT(detail::Checkpoints().restored, 4);
  ExpectAsFromTickZero(late, code, 6);
}

// A program that reads a number from a text file at each frame from
// frame 50 to 400, the file open across the retrace waits.
struct ReadingState {
  int32_t last;
  int32_t frame;
};
ReadingState g_reading{};

void ReadingBody() {
  SetVideoMode(0x13);
  for (; g_reading.frame < 50; ++g_reading.frame) WaitRetrace();
  {
    TextFile file;
    OpenText(file, "numbers.txt");
    for (; g_reading.frame < 400; ++g_reading.frame) {
      WaitRetrace();
      g_reading.last = ReadInteger(file);
      PutPixel(static_cast<uint16_t>(g_reading.frame % 320), 20,
               static_cast<uint8_t>(g_reading.last));
    }
    CloseText(file);
  }
  for (;; ++g_reading.frame) WaitRetrace();
}

// No checkpoint is taken while a file is open (its position is not the
// program's to copy): the seeks into and across the reading land as a run
// from tick 0 does.
TEST(CheckpointsWhileAFileIsOpen, AreNotTaken) {
  // Numbers 100 bytes apart: the reads go past the reader's 16 KiB buffer.
  const auto dir =
      std::filesystem::temp_directory_path() / ("checkpoint_reading_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::string text;
    for (int i = 0; i < 400; ++i) text += std::string(96, ' ') + std::to_string(100 + i % 900);
    std::FILE* f = std::fopen((dir / "numbers.txt").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::filesystem::current_path(dir);
  const Program reading{"reading",
                        ReadingBody,
                        [] { g_reading = {}; },
                        {.files = true, .state = &g_reading, .state_size = sizeof g_reading},
                        {},
                        0};
  g_state = &g_reading;
  g_state_size = sizeof g_reading;
  Script script = StartingAt(700);
  for (int64_t tick : {300, 299, 650, 420, 100, 380, 40, 390}) script.steps.push_back({tick, 0});
  const int code = RunScript(reading, {"--pause-at=700"}, script);
  ASSERT_EQ(g_script.seen.size(), script.steps.size()) << "not every seek arrived";
  EXPECT_GT(detail::Checkpoints().restored, 2);
  ExpectAsFromTickZero(reading, code, 5);
  std::filesystem::current_path(DEMOS_SOURCE_DIR "/data");
  std::filesystem::remove_all(dir);
}

// A key given on the way, then dropped from before it (Delete while
// paused): the checkpoints taken after the key belong to another run and
// must not be put back; every seek back after the drop lands where a run
// without the key does, and that run differs from the one with it.
TEST(CheckpointsAfterKeysDropped, AreNotPutBackOntoTheKeysLeft) {
  std::filesystem::current_path(DEMOS_SOURCE_DIR "/data");
  Program program = kPrograms[2];
  program.options = {"--seed=99"};  // the runs from tick 0 have no key
  g_state = program.uses.state;
  g_state_size = program.uses.state_size;
  Script script = StartingAt(1440);
  script.steps.push_back({1000, 0, true});
  for (int64_t tick : {1430, 1400, 1350, 1436, 1420, 1380, 1435, 1405, 1310})
    script.steps.push_back({tick, 0});
  const int code = RunScript(program, {"--keys=1300:x", "--pause-at=1440"}, script);
  ASSERT_EQ(g_script.seen.size(), script.steps.size()) << "not every seek arrived";
  EXPECT_GT(detail::Checkpoints().restored, 3);
  ExpectAsFromTickZero(program, code, 4);
  // The key matters there: with it the program stands elsewhere.
  RunScript(program, {"--pause-at=1400"}, StartingAt(1400));
  ASSERT_EQ(g_script.seen.size(), 1U);
  const Moment without = g_script.seen[0].second;
  EXPECT_EQ(RunScript(program, {"--keys=1300:x", "--pause-at=1400"}, StartingAt(1400)), code);
  ASSERT_EQ(g_script.seen.size(), 1U);
  EXPECT_NE(g_script.seen[0].second.program, without.program);
}

INSTANTIATE_TEST_SUITE_P(Programs, Checkpoints, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(kPrograms[info.param].name); });

}  // namespace
