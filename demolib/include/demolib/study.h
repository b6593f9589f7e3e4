// SPDX-License-Identifier: MIT
// A program names its own state for the study view and --dump: the
// variables a person needs to follow the effect, read from its state
// record as they stand at a tick. Nothing here changes the run; the namer
// is called only when a study view or a dump asks for a moment.
#pragma once
#include <cstdint>
#include <string_view>

namespace demolib {

// Takes the names and values, in the order a person reads them. A name is
// the state record's own ("FrameCount", "Blobs[2].X").
class StudyNames {
 public:
  virtual void Number(std::string_view name, int64_t value) = 0;
  virtual void Flag(std::string_view name, bool value) = 0;

 protected:
  ~StudyNames() = default;
};

using StudyNamer = void (*)(StudyNames& names);

// Installs the program's namer (before RunProgram); none: the moment has
// no program part.
void SetStudyNamer(StudyNamer namer);

}  // namespace demolib
