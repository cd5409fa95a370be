#pragma once
// The time-sequence lines with every block spelt out and every time resolved
// to whole seconds from the program's start. Internal to the program library.

#include "program/SequenceFile.h"

namespace program::detail {

// Far beyond any session; keeps every sum of seconds small and exact.
inline constexpr std::int64_t kLongestProgramSeconds = 30 * kSecondsPerDay;
// Blocks deeper than this are a mistake, and the expansion recurses.
inline constexpr int kDeepestBlockNesting = 64;

struct Entry {
    std::int64_t seconds = 0;
    std::size_t set = 0;  // into SequenceFile::sets
    char fadeIn = '-';
    char fadeOut = '-';
    bool transition = false;
    int line = 0;        // where the line is written
    int calledFrom = 0;  // the top-level line whose block brought it in, or 0
    bool relative = false;  // timed by "+" pieces alone
};

struct Timeline {
    // In time order, the first at 0; of lines at one time only the last is kept.
    std::vector<Entry> entries;
    // With -E the last entry only marks the end and never sounds.
    bool endsAtLastEntry = false;
    std::optional<std::int64_t> lengthSeconds;
};

bool buildTimeline(const SequenceFile& file, int maxEntries, Timeline& timeline, Failure& failure);

}  // namespace program::detail
