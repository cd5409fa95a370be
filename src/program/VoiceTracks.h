#pragma once
// Which voice plays which tone, and the keyframes every fade and slide makes
// of the timeline. Internal to the program library.

#include "program/Program.h"
#include "program/Timeline.h"

namespace program::detail {

// The set names' and descriptions' text is copied; the program needs neither argument after.
Program assembleProgram(const SequenceFile& file, const Timeline& timeline);

}  // namespace program::detail
