#include "platform/audio/PropertyValue.h"
#include "hal/StreamFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>

namespace {

constexpr unsigned char kUntouched = 0xA5;

struct Room {
    const char* name;
    bool giveSize, giveData;
    UInt32 size;          // what the caller says it has room for
    OSStatus status;      // what the copy answers
    UInt32 sizeAfter;     // the size as the caller reads it afterwards
};

void PrintTo(const Room& row, std::ostream* os) { *os << row.name; }

constexpr UInt32 kFormatBytes = sizeof(AudioStreamBasicDescription);

const Room kRooms[] = {
    {"Exact", true, true, kFormatBytes, kAudioStatusOK, kFormatBytes},
    {"MoreThanEnough", true, true, kFormatBytes + 5, kAudioStatusOK, kFormatBytes},
    {"OneByteShort", true, true, kFormatBytes - 1, kAudioStatusBadPropertySize, kFormatBytes - 1},
    {"NoRoom", true, true, 0, kAudioStatusBadPropertySize, 0},
    {"NoSize", false, true, kFormatBytes, kAudioStatusBadPropertySize, kFormatBytes},
    {"NowhereToWrite", true, false, kFormatBytes, kAudioStatusBadPropertySize, kFormatBytes},
};

}  // namespace

class CopyPropertyValue : public ::testing::TestWithParam<Room> {};

// The whole value or nothing at all: a refused copy leaves every byte and
// the size as they were, an accepted one writes no byte past the value.
TEST_P(CopyPropertyValue, WritesTheWholeValueOrNothing) {
    const Room& row = GetParam();
    const AudioStreamBasicDescription format = interleavedFloatStereo(48000);
    std::array<unsigned char, kFormatBytes + 16> out;
    out.fill(kUntouched);
    UInt32 size = row.size;
    const OSStatus status = copyPropertyValue(format, row.giveSize ? &size : nullptr,
                                              row.giveData ? out.data() : nullptr);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(size, row.sizeAfter);
    const std::size_t written = status == kAudioStatusOK ? kFormatBytes : 0;
    EXPECT_EQ(std::memcmp(out.data(), &format, written), 0);
    for (std::size_t i = written; i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Rooms, CopyPropertyValue, ::testing::ValuesIn(kRooms),
                         [](const auto& row) { return std::string(row.param.name); });
