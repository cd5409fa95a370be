#pragma once
// The keyframes every fade and slide makes of the timeline, position by
// position. Internal to the program library.

#include "program/Program.h"
#include "program/Timeline.h"

namespace program::detail {

inline constexpr double kDefaultFadeSeconds = 60.0;

PositionTracks assembleTracks(const SequenceFile& file, const Timeline& timeline);

// The periods that play: none starts at or after the end.
std::vector<Period> periodsOf(const SequenceFile& file, const Timeline& timeline);

}  // namespace program::detail
