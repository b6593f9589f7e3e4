// SPDX-License-Identifier: MIT
// Moments of a run for --dump and the study view: taken at a tick as a
// shot is (what was drawn before it), compared with the tick before, and
// written as JSON or handed to a display that shows them. A run with
// neither keeps no moments and pays one test of a flag a tick.
#pragma once
#include <cstdint>
#include <string>

#include "run/study_moment.h"

namespace demolib::detail {

// Whether the run keeps moments: a dump asked for, or a display that has a
// study view. Set by StartStudy.
extern bool g_study_active;

// At the run's start, once the display is made.
void StartStudy();
// At tick n, before its shots and keys: the dumps of n, and the view's
// moment when shown (present: the display is shown this tick).
void StudyTick(int64_t n, bool present);
// In the pause's loop: the view's moment of the tick paused at.
void StudyPaused();
// The next tick after after that a dump (or the view, before a seek's
// target) needs handled; INT64_MAX: none.
int64_t StudyNextTick(int64_t after);
// At the run's end: the dumps at "end", and a line for each never reached.
void EndDumps();

// The machine as it stands, as the moment of tick (without the comparison).
void TakeMoment(int64_t tick, host::StudyMoment& out);
// Fills the comparison of now with before (the tick before it).
void CompareMoments(const host::StudyMoment& before, host::StudyMoment& now);
// The moment as the dump's JSON object.
std::string MomentJson(const host::StudyMoment& moment);

}  // namespace demolib::detail
