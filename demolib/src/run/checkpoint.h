// SPDX-License-Identifier: MIT
// The timeline's checkpoints: copies of the whole program as it stood at a
// tick (its stack, the machine, video memory, its state record, its heap
// blocks and the run's values of the moment), taken every few seconds and
// thinned with distance, so that a seek back runs on from the newest one
// before its target instead of from tick 0.
#pragma once
#include <cstddef>
#include <cstdint>

namespace demolib::detail {

// A new run: no checkpoints. state and size: the program's state record,
// which a checkpoint copies whole (none: the run takes no checkpoints).
void ResetCheckpoints(void* state, size_t size);

// At the end of every tick the run handles: takes a checkpoint of that tick
// when one is due and the program stands where one can be taken.
void NoteTickForCheckpoint(int64_t n);

// In a seek back to target, the run's keys already rebuilt as the keys to
// come: puts back the newest checkpoint before target that those keys still
// lead to and returns true; the program then goes on with
// ResumeFromCheckpoint. False when none serves: every checkpoint is dropped
// (the program starts again on a fresh machine, its heap blocks elsewhere).
bool RestoreCheckpoint(int64_t target);

// Whether the last seek back put a checkpoint back.
bool CheckpointRestored();
// Runs the program on from the checkpoint put back, as the program's body
// would run from its start.
void ResumeFromCheckpoint();

// What the checkpoints hold, for the tests and the benchmarks.
struct CheckpointFigures {
  size_t count = 0;
  size_t bytes = 0;  // as kept (compressed where the build can)
  int64_t taken = 0, restored = 0;
  int64_t newest = -1;  // the newest one's tick
};
CheckpointFigures Checkpoints();

}  // namespace demolib::detail
