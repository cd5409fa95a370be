#include "platform/soundscape/SoundscapeSource.h"

#include "tests/soundscape/TestSounds.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

using namespace soundscape_test;
using soundscape::SoundscapeSource;

namespace {

constexpr int kFileRate = 44100;
constexpr std::uint32_t kOutputRate = 48000;

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The biggest sample-to-sample step of a sine of this pitch and amplitude.
double sineStep(double hertz, double rate, double amplitude) {
    return 2.0 * amplitude * std::sin(std::numbers::pi * hertz / rate);
}

std::unique_ptr<SoundscapeSource> openOrFail(const std::string& path, std::uint32_t rate) {
    auto opened = SoundscapeSource::open(path, rate);
    EXPECT_TRUE(opened.source) << opened.error;
    return std::move(opened.source);
}

// A second of a 1 kHz sine at 44.1 kHz read at 48 kHz in every encoding,
// through two loops: it keeps its pitch and level throughout, with no step
// bigger than its own (lossy encodings within looser bounds).
struct FormatRow {
    const char* name;
    Encoding encoding;
    std::size_t crossingSlack;
    double levelSlackDb;
};

class SoundscapeFormat : public ::testing::TestWithParam<FormatRow> {};

TEST_P(SoundscapeFormat, PlaysAtItsPitchAndLevelAtTheOutputRate) {
    const FormatRow& row = GetParam();
    if (!canWrite(row.encoding, kFileRate, 2)) GTEST_SKIP() << "this libsndfile does not write " << row.name;
    TempFolder folder;
    const std::string path = folder.file(std::string("tone.") + row.name);
    constexpr double kHertz = 1000.0, kAmplitude = 0.5;
    ASSERT_EQ(writeSound(path, row.encoding, kFileRate, 2, kFileRate, sine(kHertz, kFileRate, kAmplitude)), "");

    auto source = openOrFail(path, kOutputRate);
    ASSERT_TRUE(source);
    const std::size_t to = kOutputRate * 26 / 10;
    const std::vector<float> frames = readFrames(*source, to);
    EXPECT_EQ(source->underrunFrames(), 0u);

    // From 0.1 s on, past an encoder's delay.
    const std::size_t from = kOutputRate / 10, window = kOutputRate / 100;
    const auto expectedCrossings = static_cast<std::size_t>(2 * kHertz * (to - from) / kOutputRate);
    const double level = kAmplitude / std::sqrt(2.0);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        EXPECT_NEAR(double(zeroCrossings(frames, channel, from, to)), double(expectedCrossings),
                    double(row.crossingSlack));
        EXPECT_LE(biggestStep(frames, channel, from, to), 1.2 * sineStep(kHertz, kOutputRate, kAmplitude));
        for (std::size_t start = from; start + window <= to; start += window)
            ASSERT_NEAR(decibels(rms(frames, channel, start, start + window) / level), 0.0, row.levelSlackDb)
                << "at frame " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, SoundscapeFormat,
                         ::testing::Values(FormatRow{"wav16", Encoding::wav16, 1, 0.05},
                                           FormatRow{"wavFloat", Encoding::wavFloat, 1, 0.05},
                                           FormatRow{"flac", Encoding::flac, 1, 0.05},
                                           FormatRow{"ogg", Encoding::ogg, 2, 1.0},
                                           FormatRow{"mp3", Encoding::mp3, 2, 1.0}),
                         testing_support::RowName{});

// At equal rates the frames pass through untouched: a mono file in both
// ears, a stereo file ear by ear, a file of more channels by its first two.
struct ChannelRow {
    const char* name;
    int channels;
};

class SoundscapeChannels : public ::testing::TestWithParam<ChannelRow> {};

TEST_P(SoundscapeChannels, TakeTheFirstTwoAndMonoInBothEars) {
    const int channels = GetParam().channels;
    const Signal signal = [](std::size_t frame, int channel) {
        return static_cast<float>(0.2 * (channel + 1) * std::sin(0.01 * (channel + 1) * static_cast<double>(frame)));
    };
    TempFolder folder;
    const std::string path = folder.file("channels.wav");
    ASSERT_EQ(writeSound(path, Encoding::wavFloat, kFileRate, channels, kFileRate, signal), "");

    auto source = openOrFail(path, kFileRate);
    ASSERT_TRUE(source);
    constexpr std::size_t kFrames = kFileRate / 2;
    const std::vector<float> frames = readFrames(*source, kFrames);
    const int right = channels > 1 ? 1 : 0;
    for (std::size_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(frames[i * 2], signal(i, 0)) << "frame " << i;
        ASSERT_EQ(frames[i * 2 + 1], signal(i, right)) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SoundscapeChannels,
                         ::testing::Values(ChannelRow{"mono", 1}, ChannelRow{"stereo", 2}, ChannelRow{"four", 4}),
                         testing_support::RowName{});

// A short file looped over and over. A sine of whole cycles meets its own
// start and repeats exactly; one that ends part of a cycle off would jump
// there, and is crossfaded instead: no step bigger than the sine's own, no
// dip or gap in its level. Files shorter than two fades take shorter ones;
// shorter than one, they repeat as they are.
struct SeamRow {
    const char* name;
    double hertz;
    std::size_t fileFrames;
    std::uint32_t outputRate;
    bool repeatsExactly;
};

class SoundscapeSeam : public ::testing::TestWithParam<SeamRow> {};

TEST_P(SoundscapeSeam, LoopsWithoutGapOrStep) {
    const SeamRow& row = GetParam();
    constexpr double kAmplitude = 0.5;
    TempFolder folder;
    const std::string path = folder.file("loop.wav");
    const Signal signal = sine(row.hertz, kFileRate, kAmplitude);
    ASSERT_EQ(writeSound(path, Encoding::wavFloat, kFileRate, 1, row.fileFrames, signal), "");

    auto source = openOrFail(path, row.outputRate);
    ASSERT_TRUE(source);
    const std::size_t total = row.outputRate * 11 / 10;
    const std::vector<float> frames = readFrames(*source, total);
    EXPECT_EQ(source->underrunFrames(), 0u);

    if (row.repeatsExactly) {
        for (std::size_t i = 0; i < total; ++i)
            ASSERT_EQ(frames[i * 2], signal(i % row.fileFrames, 0)) << "frame " << i;
    }
    const std::size_t from = row.outputRate / 100;  // past the resampler's first frames
    EXPECT_LE(biggestStep(frames, 0, from, total), 1.2 * sineStep(row.hertz, row.outputRate, kAmplitude));
    const std::size_t window = row.outputRate / 100;
    for (std::size_t start = from; start + window <= total; start += window / 2)
        ASSERT_NEAR(decibels(rms(frames, 0, start, start + window) / (kAmplitude / std::sqrt(2.0))), 0.0, 1.0)
            << "at frame " << start;
}

INSTANTIATE_TEST_SUITE_P(Ends, SoundscapeSeam,
                         ::testing::Values(SeamRow{"meeting", 400.0, kFileRate / 4, kFileRate, true},
                                           SeamRow{"differing", 401.0, kFileRate / 4, kFileRate, false},
                                           SeamRow{"differingResampled", 401.0, kFileRate / 4, kOutputRate, false},
                                           SeamRow{"shorterThanAFade", 400.0, kFileRate / 100, kFileRate, true},
                                           SeamRow{"shorterThanTwoFades", 412.5, kFileRate * 3 / 100, kOutputRate,
                                                   false}),
                         testing_support::RowName{});

// Nothing plays of a file that is not there or not sound, and the message
// names the file.
struct RefusalRow {
    const char* name;
    const char* file;
    void (*make)(const std::string& path);
};

void writeNothing(const std::string&) {}
void writeText(const std::string& path) { std::ofstream(path) << "rain on a tin roof, all night\n"; }
void writeGarbage(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    for (int i = 0; i < 4000; ++i) out.put(static_cast<char>((i * 7919) % 251));
}
void writeNoFrames(const std::string& path) {
    writeSound(path, Encoding::wav16, kFileRate, 2, 0, sine(1, kFileRate, 0));
}

class SoundscapeRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(SoundscapeRefusal, RefusesNamingTheFile) {
    TempFolder folder;
    const std::string path = folder.file(GetParam().file);
    GetParam().make(path);
    const auto opened = SoundscapeSource::open(path, kOutputRate);
    EXPECT_FALSE(opened.source);
    const std::string prefix = "cannot open " + path + ": ";
    EXPECT_EQ(opened.error.substr(0, prefix.size()), prefix);
    EXPECT_GT(opened.error.size(), prefix.size()) << "no reason given";
}

INSTANTIATE_TEST_SUITE_P(Files, SoundscapeRefusal,
                         ::testing::Values(RefusalRow{"missing", "rain.flac", writeNothing},
                                           RefusalRow{"text", "rain.mp3", writeText},
                                           RefusalRow{"garbage", "rain.wav", writeGarbage},
                                           RefusalRow{"noFrames", "rain.wav", writeNoFrames}),
                         testing_support::RowName{});

// The source holds the same few frames for a second of sound and for twenty
// minutes of it, and plays the long one as it does the short.
TEST(SoundscapeMemory, StaysTheSameWhateverTheFilesLength) {
    constexpr int kRate = 8000;
    TempFolder folder;
    const Signal signal = sine(440, kRate, 0.5);
    ASSERT_EQ(writeSound(folder.file("short.wav"), Encoding::wav16, kRate, 1, kRate, signal), "");
    ASSERT_EQ(writeSound(folder.file("long.wav"), Encoding::wav16, kRate, 1, std::size_t(kRate) * 60 * 20, signal), "");

    auto shortSource = openOrFail(folder.file("short.wav"), kOutputRate);
    auto longSource = openOrFail(folder.file("long.wav"), kOutputRate);
    ASSERT_TRUE(shortSource && longSource);
    EXPECT_EQ(longSource->bufferFrames(), shortSource->bufferFrames());
    EXPECT_LT(longSource->bufferFrames(), kOutputRate);  // under a second of sound

    const std::vector<float> frames = readFrames(*longSource, kOutputRate * 2);
    EXPECT_EQ(longSource->underrunFrames(), 0u);
    EXPECT_NEAR(decibels(rms(frames, 0, kOutputRate / 10, frames.size() / 2) / (0.5 / std::sqrt(2.0))), 0.0, 0.05);
}

// Frames asked for before they are decoded come out as silence, and are
// counted; what was decoded comes first.
TEST(SoundscapeUnderrun, GivesSilenceForFramesNotDecodedAndCountsThem) {
    TempFolder folder;
    const std::string path = folder.file("tone.wav");
    ASSERT_EQ(writeSound(path, Encoding::wav16, kFileRate, 2, kFileRate, sine(1000, kFileRate, 0.5)), "");
    auto source = openOrFail(path, kOutputRate);
    ASSERT_TRUE(source);

    // More than the ring holds, in one read.
    const auto asked = static_cast<std::uint32_t>(source->bufferFrames() + 1000);
    std::vector<float> frames(std::size_t(asked) * 2, 1.0f);
    const std::uint32_t real = source->read(frames.data(), asked);
    ASSERT_GT(real, 0u);
    ASSERT_LT(real, asked);
    EXPECT_EQ(source->underrunFrames(), asked - real);
    EXPECT_GT(rms(frames, 0, 0, real), 0.3);
    EXPECT_EQ(rms(frames, 0, real, asked), 0.0);
    EXPECT_EQ(rms(frames, 1, real, asked), 0.0);
}

}  // namespace
