// What binaural-render writes, read back with libsndfile: the container,
// the sound in each ear, and the samples themselves against the test device.

#include "tests/support/CapturedStderr.h"
#include "common/ControlRanges.h"
#include "tests/cli/RenderFixture.h"
#include "cli/Renderer.h"
#include "tests/support/SetupLines.h"
#include "engine/Sinewave.h"
#include "tests/cli/SoundFile.h"
#include "hal/StreamFormat.h"
#include "tests/cli/TestDeviceSound.h"

#include <sndfile.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct FileCase {
    std::string name;
    std::string file;
    std::vector<std::string> options;
    int format;  // SF_FORMAT_* container | samples
    int sampleRate;
    int seconds;
};

const FileCase kFileCases[] = {
    {"WavFloatDefault", "a.wav", {"-l", "2"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2},
    {"Wav24At44100", "a.WAV", {"-l", "1", "--samples", "24", "-r", "44100"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1},
    {"Wav16", "a.wav", {"-l", "0:03", "--samples", "16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 3},
    {"FlacDefault24", "a.flac", {"-l", "1"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1},
    {"Flac16At44100", "a.Flac", {"-l", "2", "--samples", "16", "--rate", "44100"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
};

}  // namespace

class WrittenFile : public RenderInScratchDir, public ::testing::WithParamInterface<FileCase> {};

TEST_P(WrittenFile, HasTheFormatRateChannelsAndLengthAsked) {
    const FileCase& c = GetParam();
    // Voice one alone, so the loudest sample is its peak.
    std::vector<std::string> args{"--loudness", "3", "--loudness-two", "0", "--noise", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path(c.file));
    const ChildResult run = render(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing on a standard error that is not a terminal";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(entries(), std::vector<std::string>{c.file});

    const SoundFile sound = readSoundFile(path(c.file));
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.format, c.format);
    EXPECT_EQ(sound.sampleRate, c.sampleRate);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.frames, static_cast<long long>(c.seconds) * c.sampleRate);
    ASSERT_EQ(sound.samples.size(), std::size_t(sound.frames) * kStereoChannels);

    // It starts on the glide from 0 Hz (two frames of exact zeros) and ends
    // on the fade to silence (its last gain is 1.1e-5), within a dither step;
    // in between the voice sounds at its loudness, 3 tenths.
    const float step = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 1.0f / 32768 : 1.0f / 8388608;
    for (int i = 0; i < 4; ++i) EXPECT_LE(std::fabs(sound.samples[i]), step) << "sample " << i;
    EXPECT_LE(std::fabs(sound.samples.end()[-1]), step + 4e-6f);
    EXPECT_LE(std::fabs(sound.samples.end()[-2]), step + 4e-6f);
    float loudest = 0;
    for (float s : sound.samples) loudest = std::max(loudest, std::fabs(s));
    EXPECT_NEAR(loudest, 0.3f, 0.001f);
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenFile, ::testing::ValuesIn(kFileCases), RowName{});

namespace {

struct ToneCase {
    std::string name;
    std::string file;
    std::vector<std::string> options;
    std::vector<std::size_t> leftHz, rightHz;  // voice one's, then voice two's
    double loudness, loudnessTwo;              // tenths
};

const ToneCase kToneCases[] = {
    {"TwoVoicesFloat", "t.wav",
     {"--freq", "200", "--offset", "10", "--loudness", "3", "--freq-two", "440", "--offset-two", "-6",
      "--loudness-two", "2"},
     {205, 437}, {195, 443}, 3, 2},
    {"OverNoiseIn16BitFlac", "t.flac",
     {"--freq", "1000", "--offset", "40", "--loudness", "4", "--freq-two", "60", "--offset-two", "8",
      "--loudness-two", "1", "--noise", "10", "--samples", "16", "-r", "44100"},
     {1020, 64}, {980, 56}, 4, 1},
    {"LowestAndHighestCarriers", "t.wav",
     {"--freq", "20", "--offset", "-40", "--loudness", "4", "--freq-two", "1500", "--offset-two", "40",
      "--loudness-two", "4"},
     {0, 1520}, {40, 1480}, 4, 4},
};

}  // namespace

class EarTones : public RenderInScratchDir, public ::testing::WithParamInterface<ToneCase> {};

// One second from the middle of the file, after the glide has settled: with a
// window as long as the rate each bin is 1 Hz, so each ear's two strongest
// peaks sit exactly at carrier ± offset/2, at the voices' loudness.
TEST_P(EarTones, EachEarSoundsCarrierPlusOrMinusHalfTheOffset) {
    const ToneCase& c = GetParam();
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-l", "3", path(c.file)});
    const ChildResult run = render(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SoundFile sound = readSoundFile(path(c.file));
    ASSERT_EQ(sound.frames, 3LL * sound.sampleRate);

    const auto rate = std::size_t(sound.sampleRate);
    struct Ear {
        const char* name;
        int channel;
        std::vector<std::size_t> hz;
    };
    for (const Ear& ear : {Ear{"left", 0, c.leftHz}, Ear{"right", 1, c.rightHz}}) {
        std::vector<std::size_t> expected = ear.hz;
        // -40 Hz offset on a 20 Hz carrier puts the left ear at 0 Hz: no peak.
        expected.erase(std::remove(expected.begin(), expected.end(), std::size_t(0)), expected.end());
        const auto spectrum = amplitudeSpectrum(sound.samples, 2, ear.channel, rate, rate);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(strongestPeaks(spectrum, expected.size()), expected) << ear.name;
        const double loudness[2] = {controls::engineLevel(c.loudness), controls::engineLevel(c.loudnessTwo)};
        for (int voice = 0; voice < 2; ++voice) {
            if (ear.hz[voice] == 0) continue;
            EXPECT_NEAR(spectrum[ear.hz[voice]], loudness[voice], 0.003) << ear.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, EarTones, ::testing::ValuesIn(kToneCases), RowName{});

namespace {

struct Setting {
    std::string name;
    int rate;
    int seconds;
    double freq, offset, loudness, freqTwo, offsetTwo, loudnessTwo, noise;  // the window's units
};

const Setting kSettings[] = {
    {"TwoVoicesOverNoiseAt48000", 48000, 2, 200, 10, 3, 440, -6, 2, 5},
    {"FullNoiseAt44100", 44100, 1, 1500, 40, 4, 20, 0, 0, 10},
    {"NoiseOnly", 48000, 1, 300, 4, 0, 300, 4, 0, 10},
};

// The seven setters in the control panel's order and units, as the window's
// wake-up sends them.
void setControls(Sinewave& engine, const Setting& s) {
    engine.setFreqVal(s.freq);
    engine.setPanVal(s.offset);
    engine.setAmpVal(s.loudness / 10);
    engine.setFreqValTwo(s.freqTwo);
    engine.setPanValTwo(s.offsetTwo);
    engine.setAmpValTwo(s.loudnessTwo / 10);
    engine.setNoiseVal(s.noise / 10);
}

}  // namespace

class FloatFile : public RenderInScratchDir, public ::testing::WithParamInterface<Setting> {};

// The pink noise depends on how many random numbers the process has drawn
// since launch (its seed is never reset), so both renders must begin from the
// launch seed: the renderer is a fresh child process, and this test runs in a
// process of its own (ctest starts one per test) that draws nothing before
// its own render. Run by hand, give each case its own --gtest_filter.
TEST_P(FloatFile, HoldsSampleForSampleWhatTheTestDevicePumps) {
    const Setting& s = GetParam();
    auto arg = [](double v) { return std::to_string(v); };
    const ChildResult run = render({"--freq", arg(s.freq), "--offset", arg(s.offset), "--loudness", arg(s.loudness),
                                    "--freq-two", arg(s.freqTwo), "--offset-two", arg(s.offsetTwo),
                                    "--loudness-two", arg(s.loudnessTwo), "--noise", arg(s.noise), "-r",
                                    std::to_string(s.rate), "-l", std::to_string(s.seconds), path("f.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SoundFile sound = readSoundFile(path("f.wav"));
    ASSERT_EQ(sound.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const auto frames = std::uint64_t(s.rate) * std::uint64_t(s.seconds);
    expectSameSamples(sound.samples, pumpedFromTestDevice(s.rate, frames, [&](Sinewave& engine, std::uint64_t) {
                          setControls(engine, s);
                      }));
}

INSTANTIATE_TEST_SUITE_P(Settings, FloatFile, ::testing::ValuesIn(kSettings), RowName{});

namespace {

struct WavHeaderCase {
    std::string name;
    std::vector<std::string> options;
    std::uint32_t formatChunkSize;  // 18 where the extension size follows the format
    int formatTag;                  // 1 integer PCM, 3 IEEE float
    std::string encoding;           // as soxi names it
};

const WavHeaderCase kWavHeaders[] = {
    {"Float", {}, 18, 3, "32-bit Floating Point PCM"},
    {"Int24", {"--samples", "24"}, 16, 1, "24-bit Signed Integer PCM"},
    {"Int16", {"--samples", "16"}, 16, 1, "16-bit Signed Integer PCM"},
};

std::uint32_t littleEndianAt(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

}  // namespace

class WavHeader : public RenderInScratchDir, public ::testing::WithParamInterface<WavHeaderCase> {};

// The format chunk as readers expect it: a float format carries its
// extension size (0), so sox reads the file without a warning.
TEST_P(WavHeader, IsReadWithoutAWarning) {
    const WavHeaderCase& c = GetParam();
    std::vector<std::string> args{"-l", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path("h.wav"));
    ASSERT_EQ(render(args).exitCode, 0);
    std::ifstream in(path("h.wav"), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(bytes.substr(12, 4), "fmt ");
    EXPECT_EQ(littleEndianAt(bytes, 16, 4), c.formatChunkSize);
    EXPECT_EQ(littleEndianAt(bytes, 20, 2), c.formatTag);
    if (c.formatChunkSize == 18) {
        EXPECT_EQ(littleEndianAt(bytes, 36, 2), 0u);
    }
    EXPECT_EQ(readSoundFile(path("h.wav")).frames, 48000);
#ifdef SOXI_PATH
    const ChildResult soxi = testing_support::runChild({SOXI_PATH, path("h.wav")});
    EXPECT_EQ(soxi.exitCode, 0);
    EXPECT_EQ(soxi.err, "");
    EXPECT_NE(soxi.out.find("Sample Encoding: " + c.encoding), std::string::npos) << soxi.out;
    EXPECT_NE(soxi.out.find("48000 samples"), std::string::npos) << soxi.out;
#endif
}

INSTANTIATE_TEST_SUITE_P(Samples, WavHeader, ::testing::ValuesIn(kWavHeaders), RowName{});

using DefaultFile = RenderInScratchDir;

// Without a control's option the file sounds what the window plays at
// start (the suite WindowStart checks the values are the window's).
TEST_F(DefaultFile, HoldsWhatTheTestDevicePumpsWithTheDefaults) {
    const ChildResult run = render({"-l", "1", path("d.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const controls::Values d = RenderSettings{}.controls;
    const Setting defaults{"", 48000, 1, d[0], d[1], d[2], d[3], d[4], d[5], d[6]};
    expectSameSamples(readSoundFile(path("d.wav")).samples,
                      pumpedFromTestDevice(48000, 48000, [&](Sinewave& engine, std::uint64_t) {
                          setControls(engine, defaults);
                      }));
}

using WrittenSilence = RenderInScratchDir;

// Silence through an integer format comes out as TPDF dither: never more than
// one step from zero, and not all zero. The float file of the same is silent.
TEST_F(WrittenSilence, IsDitheredInIntegerSamplesOnly) {
    const std::vector<std::string> silent{"--loudness", "0", "--loudness-two", "0", "--noise", "0", "-l", "1"};
    auto withFile = [&](std::vector<std::string> extra, const std::string& name) {
        std::vector<std::string> args = silent;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(path(name));
        return render(args).exitCode;
    };
    ASSERT_EQ(withFile({"--samples", "16"}, "s.wav"), 0);
    ASSERT_EQ(withFile({}, "f.wav"), 0);

    const std::vector<short> dithered = readShorts(path("s.wav"));
    ASSERT_EQ(dithered.size(), 2u * 48000);
    std::size_t nonzero = 0;
    for (short s : dithered) {
        ASSERT_LE(std::abs(s), 1);
        nonzero += s != 0;
    }
    // Rounding zero plus triangular dither of ±1 step leaves ±1 a quarter of the time.
    EXPECT_NEAR(double(nonzero) / double(dithered.size()), 0.25, 0.01);
    for (float s : readSoundFile(path("f.wav")).samples) ASSERT_EQ(s, 0.0f);
}

using Reporting = RenderInScratchDir;

TEST_F(Reporting, VerboseLetsTheEnginesFormatReportThrough) {
    const ChildResult run = render({"-v", "-l", "1", "-r", "44100", path("v.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, testing_support::setupLines(engineBlockFrames(44100) * kStereoFloatBytesPerFrame, 44100));
}

// The progress line is for a person at a terminal: given one, the renderer
// rewrites one line in place and ends it at 100 %.
TEST_F(Reporting, ProgressLineOnATerminal) {
    int terminal = -1, child = -1;
    ASSERT_EQ(openpty(&terminal, &child, nullptr, nullptr, nullptr), 0);
    ChildOptions options;
    options.stderrTo = child;
    ChildProcess running(renderer({"-l", "5", path("p.wav")}), options);
    close(child);
    std::string shown;
    char chunk[512];
    ssize_t n;
    while ((n = read(terminal, chunk, sizeof chunk)) > 0) shown.append(chunk, std::size_t(n));
    close(terminal);
    const ChildResult run = running.wait();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(shown.find("\rrendering   0%  0:00:00 of 0:00:05"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rrendering  50%  0:00:02 of 0:00:05"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rrendering 100%  0:00:05 of 0:00:05"), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), '\n');
}

TEST_F(Reporting, HelpGivesEveryControlsUnitAndBounds) {
    const ChildResult run = render({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* line : {"--freq HZ", "--freq-two HZ", "20 to 1500 Hz", "--offset HZ", "--offset-two HZ",
                             "-40 to 40 Hz", "--loudness LEVEL", "--loudness-two LEVEL",
                             "0 to 4, peaking at value/10 of full scale", "--noise LEVEL",
                             "0 to 10 (default 3", "44100 or 48000 Hz", "float, 24 or 16",
                             "SECONDS, M:SS or H:MM:SS", "--force"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

TEST_F(Reporting, VersionIsTheProjectsOnStandardOutput) {
    const ChildResult run = render({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("binaural-render ") + BINAURAL_VERSION + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(entries().empty());
}
