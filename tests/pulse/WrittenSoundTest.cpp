// The copy of what was written: the frames asked for come back whole, in
// order, across the ring's wrap and after pieces larger than the ring, and
// frames no longer (or never) held are refused.

#include "platform/audio/pulse/WrittenSound.h"

#include "hal/StreamFormat.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CopyCase {
    const char* name;
    UInt32 capacity;
    std::vector<UInt32> pieces;  // frames kept, one piece at a time
    UInt64 back;
    UInt32 frames;
    bool held;
};

class WrittenSoundCopy : public ::testing::TestWithParam<CopyCase> {};

// Frame n of the stream holds n in the left ear and -n in the right.
std::vector<float> framesFrom(UInt64 first, UInt32 count) {
    std::vector<float> out(std::size_t(count) * kStereoChannels);
    for (UInt32 i = 0; i < count; ++i) {
        out[2 * i] = float(first + i);
        out[2 * i + 1] = -float(first + i);
    }
    return out;
}

TEST_P(WrittenSoundCopy, GivesBackTheFramesWrittenOrRefuses) {
    const CopyCase& c = GetParam();
    WrittenSound written;
    written.prepare(c.capacity);
    written.keep(framesFrom(0, 3).data(), 3);
    written.clear();  // a new start: what came before is not the stream's
    UInt64 total = 0;
    for (UInt32 piece : c.pieces) {
        written.keep(framesFrom(total, piece).data(), piece);
        total += piece;
    }
    EXPECT_EQ(written.keptFrames(), total);
    std::vector<float> out(std::size_t(c.frames) * kStereoChannels, 7.0f);
    ASSERT_EQ(written.copyFrom(c.back, out.data(), c.frames), c.held);
    if (c.held) EXPECT_EQ(out, framesFrom(total - c.back, c.frames));
    else EXPECT_EQ(out, std::vector<float>(out.size(), 7.0f)) << "a refusal copies nothing";
}

const CopyCase kCopyCases[] = {
    {"AllOfOnePiece", 8, {5}, 5, 5, true},
    {"AcrossTheWrap", 8, {6, 5}, 7, 7, true},
    {"ThePartOfAPieceLargerThanTheRing", 8, {3, 20}, 8, 6, true},
    {"TheLastFrameOnly", 8, {6, 5}, 1, 1, true},
    {"OverwrittenAlready", 8, {6, 5}, 9, 2, false},
    {"NeverWritten", 8, {4}, 5, 1, false},
    {"PastTheEnd", 8, {6}, 2, 3, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrittenSoundCopy, ::testing::ValuesIn(kCopyCases), testing_support::RowName());

}  // namespace
