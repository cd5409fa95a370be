// Programs rendered to files: how long the file lasts, the program's sound
// set before every buffer exactly as the window's controls would set it, the
// same bytes on every run, the list of the programs, and the person's own
// programs by name.

#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "tests/cli/RenderFixture.h"
#include "tests/cli/SoundFile.h"
#include "tests/cli/TestDeviceSound.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// Seventy seconds: a slide between two pairs of tones over pink noise, then
// thirty seconds of b falling silent at the end.
const char kEveryKind[] =
    "-SE\n"
    "a: 200+10/20 300@4/15 brown/10 bell+500/20\n"
    "b: 220+6/20 320@6/15 brown/5 bell+700/20\n"
    "NOW a\n"
    "+00:00:05 b\n"
    "+00:00:10 a\n";

const char kSlide[] =
    "## A slide, then the end\n"
    "-SE\n"
    "a: pink/20 200+10/20 300-4/10\n"
    "b: pink/5 260+6/15 420+8/20\n"
    "off: -\n"
    "NOW == a ->\n"
    "+00:00:40 == b\n"
    "+00:01:10 off\n";

const char kWithoutEnd[] = "a: 200+4/20\nNOW a\n";

std::string builtInText(const std::string& name) {
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        if (builtIn.name == name) return std::string(builtIn.text);
    return {};
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program the test writes into the scratch folder, or a built-in's name.
struct ProgramSource {
    std::string file;  // inside the scratch folder; empty for a built-in
    std::string text;  // the file's, or the built-in's name
};

}  // namespace

class ProgramRender : public RenderInScratchDir {
protected:
    // The value for --program: the file, written, or the built-in's name.
    std::string programArgument(const ProgramSource& source) {
        if (source.file.empty()) return source.text;
        std::filesystem::create_directories(std::filesystem::path(path(source.file)).parent_path());
        std::ofstream(path(source.file)) << source.text;
        return path(source.file);
    }
    // The program as the test reads it itself.
    static program::Program parsed(const ProgramSource& source) {
        const std::string text = source.file.empty() ? builtInText(source.text) : source.text;
        program::ParseResult result = program::parseProgram(text, "test");
        EXPECT_TRUE(result.program) << result.error.text();
        return std::move(*result.program);
    }
};

namespace {

struct LengthCase {
    std::string name;
    ProgramSource program;
    std::vector<std::string> options;
    int seconds;
};

const LengthCase kLengthCases[] = {
    {"EndsAtItsLastLine", {"slide.sbg", kSlide}, {}, 70},
    {"LengthCutsItShort", {"slide.sbg", kSlide}, {"-l", "5"}, 5},
    {"LengthGivenToAProgramWithoutEnd", {"forever.sbg", kWithoutEnd}, {"-l", "0:03"}, 3},
    {"FileNamedByASlash", {"sessions/slide", kSlide}, {}, 70},
    {"FileNamedByTheExtensionInCapitals", {"SLIDE.SBG", kSlide}, {}, 70},
    {"BuiltInByName", {"", "power-nap"}, {"-l", "2"}, 2},
};

}  // namespace

class ProgramLength : public ProgramRender, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ProgramLength, FileLastsAsLongAsTheProgramOrTheLengthGiven) {
    const LengthCase& c = GetParam();
    std::vector<std::string> args{"--program", programArgument(c.program), "--samples", "16", "-r", "44100"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path("out.flac"));
    const ChildResult run = render(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readSoundFile(path("out.flac")).frames, 44100LL * c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramLength, ::testing::ValuesIn(kLengthCases), RowName{});

using GeneratedRender = ProgramRender;

// A generated program lasts its segments and its end fade: two minutes of
// slide and ten seconds of fade.
TEST_F(GeneratedRender, LastsAsTheGeneratorSays) {
    const ChildResult run = render({"--generate", "slide t2 200+10/20", "--samples", "16", path("g.flac")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readSoundFile(path("g.flac")).frames, 48000LL * 130);
}

TEST_F(GeneratedRender, WordsItCannotReadAreRefusedWithTheirFault) {
    const ChildResult run = render({"--generate", "drop 00zs", path("g.flac")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("expected a target letter a to l"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("g.flac")));
}

namespace {

struct SoundCase {
    std::string name;
    ProgramSource program;
    int rate;
    int seconds;  // rendered, with -l when the program is longer
};

const SoundCase kSoundCases[] = {
    {"SlideFadeAndEnd", {"slide.sbg", kSlide}, 48000, 70},
    {"WindDownsFirstMinuteAt44100", {"", "wind-down"}, 44100, 60},
    {"EveryKind", {"kinds.sbg", kEveryKind}, 48000, 15},
};

}  // namespace

class ProgramFloatFile : public ProgramRender, public ::testing::WithParamInterface<SoundCase> {};

// Before each engine block the program's tone set is read at the buffer's
// first frame and the voice bank renders the block from it.
TEST_P(ProgramFloatFile, HoldsSampleForSampleWhatTheBankRendersBlockByBlock) {
    const SoundCase& c = GetParam();
    const program::Program program = parsed(c.program);
    const ChildResult run = render({"-p", programArgument(c.program), "-r", std::to_string(c.rate), "-l",
                                    std::to_string(c.seconds), path("p.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SoundFile sound = readSoundFile(path("p.wav"));
    ASSERT_EQ(sound.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    expectSameSamples(sound.samples, bankBlocks(program, c.rate, std::uint64_t(c.rate) * std::uint64_t(c.seconds)));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramFloatFile, ::testing::ValuesIn(kSoundCases), RowName{});

using ProgramTones = ProgramRender;

// The set's first tone is voice one, its second voice two: one second from
// the middle, each ear's two peaks at carrier ± beat/2 and the amplitudes
// the set gives (20 and 10 of 100).
TEST_F(ProgramTones, EachEarSoundsTheSetsTonesAtTheirAmplitudes) {
    const ProgramSource steady{"steady.sbg", "a: 300+8/20 500-4/10\nNOW a ->\n+00:01 a\n"};
    const ChildResult run = render({"-p", programArgument(steady), "-l", "3", path("t.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SoundFile sound = readSoundFile(path("t.wav"));
    const std::size_t rate = 48000;
    ASSERT_EQ(sound.frames, 3LL * 48000);
    struct Ear {
        int channel;
        std::size_t one, two;  // voice one's and voice two's tone, Hz
    };
    for (const Ear ear : {Ear{0, 304, 498}, Ear{1, 296, 502}}) {
        const auto spectrum = amplitudeSpectrum(sound.samples, 2, ear.channel, rate, rate);
        EXPECT_EQ(strongestPeaks(spectrum, 2), (std::vector<std::size_t>{ear.one, ear.two})) << ear.channel;
        EXPECT_NEAR(spectrum[ear.one], 0.2, 0.003) << ear.channel;
        EXPECT_NEAR(spectrum[ear.two], 0.1, 0.003) << ear.channel;
    }
}

namespace {

struct FormatCase {
    std::string name;
    std::string extension;
    std::vector<std::string> options;
};

const FormatCase kFormatCases[] = {
    {"WavFloat", ".wav", {}},
    {"Wav16Dithered", ".wav", {"--samples", "16"}},
    {"Flac24Dithered", ".flac", {}},
};

}  // namespace

class SameBytes : public ProgramRender, public ::testing::WithParamInterface<FormatCase> {};

// Noise, dither and the program's moves all start the same in every run,
// and nothing of the moment of writing goes into the file: the second run
// starts in another second of the clock than the first.
TEST_P(SameBytes, EveryRunOfAProgramWritesTheSameFile) {
    const FormatCase& c = GetParam();
    const std::string program = programArgument({"slide.sbg", kSlide});
    std::time_t lastStart = 0;
    for (const char* name : {"first", "second"}) {
        while (std::time(nullptr) == lastStart) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lastStart = std::time(nullptr);
        std::vector<std::string> args{"-p", program};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path(name + c.extension));
        const ChildResult run = render(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const std::string first = fileBytes(path("first" + c.extension));
    EXPECT_GT(first.size(), 70u * 48000u);
    EXPECT_TRUE(first == fileBytes(path("second" + c.extension)));
}

INSTANTIATE_TEST_SUITE_P(Formats, SameBytes, ::testing::ValuesIn(kFormatCases), RowName{});

using ProgramList = RenderInScratchDir;

// One line a built-in, in the menu's order: its name, its length and its
// description, on standard output.
TEST_F(ProgramList, NamesEachBuiltInWithItsLengthAndDescription) {
    ChildOptions ownData;
    ownData.environmentAdded = {"XDG_DATA_HOME=" + path("no-programs")};
    const ChildResult run = render({"--list-programs"}, ownData);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    std::istringstream lines(run.out);
    std::string line;
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms()) {
        ASSERT_TRUE(std::getline(lines, line)) << builtIn.name;
        const program::ParseResult parsed = program::parseProgram(builtIn.text, builtIn.name);
        ASSERT_TRUE(parsed.program);
        const auto seconds = static_cast<int>(*parsed.program->lengthSeconds());
        char clock[16];
        std::snprintf(clock, sizeof clock, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        EXPECT_EQ(line.rfind(std::string(builtIn.name) + " ", 0), 0u) << line;
        EXPECT_NE(line.find(std::string(" ") + clock + "  "), std::string::npos) << line;
        for (const std::string& description : parsed.program->descriptions())
            EXPECT_NE(line.find(description), std::string::npos) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

namespace {

const char kMyFocus[] = "## My own focus, short\n-SE\na: 300+12/20\noff: -\nNOW a\n+00:00:04 off\n";
const char kMyCalm[] = "## Calm\n## for a minute\na: 150+5/20\nNOW a\n";

}  // namespace

// The person's own programs, in XDG_DATA_HOME's folder of the test's own.
class MyPrograms : public ProgramRender {
protected:
    void SetUp() override {
        ProgramRender::SetUp();
        ownData.environmentAdded = {"XDG_DATA_HOME=" + path("data")};
    }
    std::string putMine(const std::string& name, const std::string& text) {
        const std::filesystem::path folder = dir / "data" / "binaural-beats" / "programs";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (name + ".sbg")) << text;
        return (folder / (name + ".sbg")).string();
    }
    ChildResult renderMine(std::vector<std::string> args) { return render(args, ownData); }

    ChildOptions ownData;
};

// After the built-ins, the person's own in name order, marked as theirs,
// each with its length and its description as one line, escaped for the
// terminal; one that cannot be read says why, and the others are listed all
// the same.
TEST_F(MyPrograms, AreListedAfterTheBuiltInsAsTheirOwn) {
    putMine("focus", kMyFocus);
    putMine("calm", kMyCalm);
    const std::string broken = putMine("broken", "a: 200+4/20\nNOW b\n");
    putMine("rude", "## \x1b]0;title\a wakes\na: 200+4/20\nNOW a\n");
    const ChildResult run = renderMine({"--list-programs"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    const std::size_t builtIns = program::builtInPrograms().size();
    ASSERT_EQ(lines.size(), builtIns + 4) << run.out;
    EXPECT_EQ(lines[0].rfind("wind-down ", 0), 0u) << lines[0];
    const std::string mine[] = {"broken (mine)  " + broken + ":2: unknown set or block 'b'",
                                "calm (mine)    no end  Calm for a minute",
                                "focus (mine)   0:00:04  My own focus, short",
                                "rude (mine)    no end  \\x1b]0;title\\x07 wakes"};
    for (std::size_t i = 0; i < std::size(mine); ++i) EXPECT_EQ(lines[builtIns + i], mine[i]);
}

// A name is the person's own program before a built-in's: "focus" renders
// their file byte for byte, the built-ins they have not replaced still play,
// and a path is a file wherever it points.
TEST_F(MyPrograms, ANameIsTheirOwnBeforeABuiltIn) {
    const std::string focus = putMine("focus", kMyFocus);
    putMine("calm", kMyCalm);
    struct Rendered {
        std::string program;
        std::string file;
    };
    for (const Rendered& r : {Rendered{"focus", "mine.wav"}, Rendered{focus, "path.wav"},
                              Rendered{"calm", "calm.wav"}, Rendered{"wind-down", "built-in.wav"}}) {
        const ChildResult run = renderMine({"-p", r.program, "-l", "4", path(r.file)});
        ASSERT_EQ(run.exitCode, 0) << r.program << ": " << run.err;
    }
    EXPECT_TRUE(fileBytes(path("mine.wav")) == fileBytes(path("path.wav")));
    EXPECT_FALSE(fileBytes(path("mine.wav")) == fileBytes(path("calm.wav")));

    ChildOptions noneOfTheirs;
    noneOfTheirs.environmentAdded = {"XDG_DATA_HOME=" + path("none")};
    const ChildResult builtIn = render({"-p", "wind-down", "-l", "4", path("plain.wav")}, noneOfTheirs);
    ASSERT_EQ(builtIn.exitCode, 0) << builtIn.err;
    EXPECT_TRUE(fileBytes(path("built-in.wav")) == fileBytes(path("plain.wav")));
}

// Their own file that cannot be played is named with its line; it does not
// fall back to the built-in of that name.
TEST_F(MyPrograms, OneThatCannotPlayIsRefusedWithItsPlace) {
    const std::string focus = putMine("focus", "a: 200+4/20\nNOW b\n");
    const ChildResult run = renderMine({"-p", "focus", "-l", "1", path("out.wav")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("binaural-render: --program: " + focus + ":2: unknown set or block 'b'\n", 0), 0u)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("out.wav")));
}

namespace {

// One thing a built-in's description says, and what the program must do for
// it to be true: last `toMinute` minutes (beatHz 0), or beat at beatHz in
// both voices from `fromMinute` to `toMinute`.
struct DescriptionClaim {
    std::string name;
    std::string program;
    std::string phrase;
    double fromMinute;
    double toMinute;
    double beatHz;
};

const DescriptionClaim kDescriptionClaims[] = {
    {"MeditationLength", "meditation", "twenty minutes", 0, 20, 0},
    {"MeditationSettling", "meditation", "a minute at 8 Hz", 0, 1, 8},
    {"MeditationTheta", "meditation", "sixteen of theta (6 Hz)", 4, 20, 6},
    {"FocusLength", "focus", "twenty-five minutes", 0, 25, 0},
    {"FocusBeta", "focus", "low beta (14 Hz)", 0, 25, 14},
    {"PowerNapLength", "power-nap", "twenty minutes", 0, 20, 0},
    {"WindDownLength", "wind-down", "half an hour", 0, 30, 0},
};

void PrintTo(const DescriptionClaim& claim, std::ostream* out) { *out << claim.name; }

std::string joinedDescription(const program::Program& program) {
    std::string joined;
    for (const std::string& line : program.descriptions()) joined += (joined.empty() ? "" : " ") + line;
    return joined;
}

}  // namespace

class BuiltInDescription : public ::testing::TestWithParam<DescriptionClaim> {};

TEST_P(BuiltInDescription, IsTrueOfTheProgram) {
    const DescriptionClaim& c = GetParam();
    const program::ParseResult parsed = program::parseProgram(builtInText(c.program), c.program);
    ASSERT_TRUE(parsed.program) << c.program;
    const program::Program& program = *parsed.program;
    EXPECT_NE(joinedDescription(program).find(c.phrase), std::string::npos) << joinedDescription(program);
    if (c.beatHz == 0) {
        EXPECT_EQ(program.lengthSeconds(), c.toMinute * 60);
        return;
    }
    // Sampled every ten seconds, the last just before the stretch ends.
    for (double s = c.fromMinute * 60; s < c.toMinute * 60; s += 10)
        for (const program::VoiceSetting& voice : program.soundAt(std::min(s, c.toMinute * 60 - 0.5)).voices)
            ASSERT_NEAR(voice.offsetHz, c.beatHz, 1e-9) << "at " << s << " s";
}

INSTANTIATE_TEST_SUITE_P(Claims, BuiltInDescription, ::testing::ValuesIn(kDescriptionClaims), RowName{});

namespace {

struct RefusedBeforePlayCase {
    std::string name;
    std::string text;  // the program file's
    std::string rate;
    std::string says;  // part of the message
};

const RefusedBeforePlayCase kRefusedBeforePlay[] = {
    {"MissingSoundscape", "-m no-such-river.wav\na: mix/50 200+10/20\nNOW a\n", "48000", "no-such-river.wav"},
    {"EarAtHalfTheRate", "a: 22500+2000/20\nNOW a\n", "44100",
     "p.sbg:1: '22500+2000/20' puts an ear at 23500 Hz, at or above half the output rate of 44100 Hz"},
};

}  // namespace

class RefusedBeforePlay : public ProgramRender, public ::testing::WithParamInterface<RefusedBeforePlayCase> {};

// Refused before any file is made, with the reason and where it lies.
TEST_P(RefusedBeforePlay, ExitsTwoNamingWhyAndWritesNothing) {
    const RefusedBeforePlayCase& c = GetParam();
    const ChildResult run = render({"-p", programArgument({"p.sbg", c.text}), "-r", c.rate, "-l", "2", path("p.wav")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("p.wav")));
}

INSTANTIATE_TEST_SUITE_P(Programs, RefusedBeforePlay, ::testing::ValuesIn(kRefusedBeforePlay), RowName{});

// The same ear is below half of 48000 Hz, and sounds there.
TEST_F(ProgramRender, AnEarBelowHalfTheRatePlays) {
    const ChildResult run = render({"-p", programArgument({"p.sbg", "a: 22500+2000/20\nNOW a\n"}), "-r", "48000",
                                    "-l", "2", path("p.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SoundFile sound = readSoundFile(path("p.wav"));
    const auto spectrum = amplitudeSpectrum(sound.samples, 2, 0, 48000, 48000);
    EXPECT_EQ(strongestPeaks(spectrum, 1), std::vector<std::size_t>{23500});
}

// A -m soundscape looped under the program, unbroken: a second of a 1 kHz
// tone at half scale, at mix/100 once the set has faded in, in every second.
TEST_F(ProgramRender, ASoundscapePlaysLoopedWithoutAGap) {
    constexpr int kRate = 48000;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> tone(2 * kRate);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i / 2) / kRate));
    SNDFILE* file = sf_open(path("tone.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(sf_writef_float(file, tone.data(), kRate), kRate);
    sf_close(file);

    const ChildResult run = render({"-p", programArgument({"mix.sbg", "-m tone.wav\na: mix/100\nNOW a\n"}), "-l",
                                    "36", path("m.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SoundFile sound = readSoundFile(path("m.wav"));
    for (std::size_t second = 31; second < 35; ++second)
        for (int channel : {0, 1}) {
            const auto spectrum = amplitudeSpectrum(sound.samples, 2, channel, second * kRate, kRate);
            EXPECT_NEAR(spectrum[1000], 0.5, 0.005) << second << " s, channel " << channel;
        }
}
