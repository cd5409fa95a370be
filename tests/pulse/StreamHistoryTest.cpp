// The history a stop ramps the long queue from: frames kept across the
// ring's wrap come back as given, and frames it no longer (or not yet)
// holds are refused rather than made up.

#include "platform/audio/pulse/StreamHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using pulse_driver::StreamHistory;

constexpr std::size_t kCapacity = 100;

// Frame n of the stream: n in the left ear, -n in the right.
std::vector<float> framesFrom(std::uint64_t first, std::size_t count) {
    std::vector<float> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(float(first + i));
        out.push_back(-float(first + i));
    }
    return out;
}

// Kept in uneven pieces, the last of them longer than the whole ring.
StreamHistory keptUpTo(std::uint64_t end) {
    StreamHistory history;
    history.prepare(kCapacity);
    for (std::uint64_t at = 0; at < end;) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(at < 200 ? 37 : 130, end - at));
        history.keep(framesFrom(at, piece).data(), piece);
        at += piece;
    }
    return history;
}

struct CopyCase {
    std::uint64_t kept, first;
    std::size_t frames;
    bool held;
};

class StreamHistoryCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(StreamHistoryCopy, GivesBackExactlyTheFramesItHolds) {
    const CopyCase& c = GetParam();
    const StreamHistory history = keptUpTo(c.kept);
    ASSERT_EQ(history.kept(), c.kept);
    std::vector<float> out(c.frames * 2, 7.0f);
    EXPECT_EQ(history.copy(c.first, out.data(), c.frames), c.held);
    EXPECT_EQ(out, c.held ? framesFrom(c.first, c.frames) : std::vector<float>(c.frames * 2, 7.0f));
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamHistoryCopy,
                         ::testing::Values(CopyCase{50, 0, 50, true},       // before any wrap
                                           CopyCase{185, 85, 100, true},    // the whole ring, across the wrap
                                           CopyCase{185, 150, 30, true},    // across the wrap
                                           CopyCase{185, 84, 10, false},    // its first frame overwritten
                                           CopyCase{185, 180, 10, false},   // past what was given
                                           CopyCase{330, 230, 100, true},   // after a piece longer than the ring
                                           CopyCase{330, 229, 1, false}));

}  // namespace
