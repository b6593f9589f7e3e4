// SPDX-License-Identifier: MIT
// Several runs in one process: each starts as a program finds the machine,
// whatever the run before it left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "demolib/console.h"
#include "demolib/heap.h"
#include "demolib/keyboard.h"
#include "demolib/runtime.h"
#include "demolib/sound.h"
#include "demolib/textfile.h"
#include "demolib/vga.h"
#include "machine/machine.h"
#include "run.h"
#include "run/state.h"

using namespace demolib;

namespace {

// What a run found at its start.
struct Found {
  bool memory_clear = false;
  bool screen_blank = false;
  bool no_keys = false;
  detail::Time now = -1;
  int program_state = -1;
  std::vector<uint16_t> tones;  // the speaker's changes, as a sink gets them
};
Found g_found;
int g_program_state = 0;  // stands for a program's G

class ToneLog final : public host::AudioSink {
 public:
  void Tone(detail::Time, uint16_t hz) override { g_found.tones.push_back(hz); }
};

// Notes what it finds, then changes all a program can change and ends on a
// run-time error whose report counts the calls of this run.
void Body() {
  detail::R().out.audio.push_back(std::make_unique<ToneLog>());
  const detail::Machine& m = detail::M();
  g_found.memory_clear =
      std::all_of(FrameBuffer.begin(), FrameBuffer.end(), [](uint8_t b) { return b == 0; });
  g_found.screen_blank = m.text.cells[0] == 0x0720 && m.text.cursor_x == 0;
  g_found.no_keys = m.keyboard.queue.empty() && !KeyPressed();
  g_found.now = detail::Now();
  g_found.program_state = g_program_state++;
  ToneOn(440);  // left on
  FrameBuffer[1234] = 9;
  WriteString("left behind\r\n");
  Delay(30);
  AllocateArray<uint8_t>(600);  // fits the limit once per run
  TextFile file;
  OpenText(file, "no-such-file.dat");
}

int RunOnce(const char* keys) {
  g_found = Found{};
  std::string a0 = "test", a1 = "--display=none", a2 = "--heap-limit=1000", a3 = keys;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  return RunProgram(4, argv, "test", Body, [] { g_program_state = 0; });
}

std::string ScreenLine(int row) {
  std::string line;
  for (int x = 0; x < 80; ++x)
    line += static_cast<char>(detail::M().text.cells[row * 80 + x] & 0xFF);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

}  // namespace

TEST(RunState, EveryRunStartsFresh) {
  // The first run leaves keys queued, a tone on, memory and the screen
  // written, heap and file calls counted; the second must see none of it.
  for (const char* keys : {"--keys=0:a,0:b", "--keys=0:c", "--keys=5:d"}) {
    SCOPED_TRACE(keys);
    EXPECT_EQ(RunOnce(keys), 2);
    EXPECT_TRUE(g_found.memory_clear);
    EXPECT_TRUE(g_found.screen_blank);
    EXPECT_EQ(g_found.now, 0);
    EXPECT_EQ(g_found.program_state, 0);
    EXPECT_EQ(g_found.tones, std::vector<uint16_t>{440});  // a change: the tone was off
    EXPECT_EQ(ScreenLine(1), "Runtime error 002 at 0001:0001.");
  }
  EXPECT_EQ(RunOnce("--keys=5:d"), 2);
  EXPECT_TRUE(g_found.no_keys);
}
