// A program rendered to a file and the same program played by a freshly
// started window on the test device at the same rate, each in a process of
// its own (the noise starts from its launch seed): the same samples, bit for
// bit, since both play one session whose voice bank renders the program's
// tone set at each engine block of the rate's size.

#include "program/BuiltInPrograms.h"
#include "tests/cli/RenderFixture.h"
#include "tests/cli/SoundFile.h"
#include "tests/cli/TestDeviceSound.h"

#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

struct WindowCase {
    std::string name;
    std::string text;  // the program file's
    int rate;
    int seconds;
};

std::string builtInText(std::string_view name) {
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        if (builtIn.name == name) return std::string(builtIn.text);
    ADD_FAILURE() << "no built-in program " << name;
    return {};
}

std::vector<float> rawFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

class WindowAndRenderer : public RenderInScratchDir, public ::testing::WithParamInterface<WindowCase> {};

const WindowCase kCases[] = {
    {"SlideFadeAndEndAt48000",
     "-SE\na: pink/20 200+10/20 300-4/10\nb: pink/5 260+6/15 420+8/20\noff: -\n"
     "NOW == a ->\n+00:00:40 == b\n+00:01:10 off\n",
     48000, 70},
    {"WindDownsFirstMinuteAt44100", builtInText("wind-down"), 44100, 60},
    {"EveryKindAt44100",
     "-SE\na: 200+10/20 300@4/15 brown/10 bell+500/20\nb: 220+6/20 320@6/15 brown/5 bell+700/20\n"
     "NOW a\n+00:00:05 b\n+00:00:10 a\n",
     44100, 15},
};

}  // namespace

TEST_P(WindowAndRenderer, PlayTheSameSamples) {
    const WindowCase& c = GetParam();
    const std::string program = path("p.sbg");
    std::ofstream(program) << c.text;
    const ChildResult rendered = render({"-p", program, "-r", std::to_string(c.rate), "-l",
                                         std::to_string(c.seconds), path("p.wav")});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    const SoundFile file = readSoundFile(path("p.wav"));
    ASSERT_EQ(file.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const std::string frames = std::to_string(std::uint64_t(c.rate) * std::uint64_t(c.seconds));
    const ChildResult played = testing_support::runChild(
        {BINAURAL_WINDOW_PUMP, std::to_string(c.rate), frames, program, path("window.raw")});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    expectSameSamples(file.samples, rawFloats(path("window.raw")));
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowAndRenderer, ::testing::ValuesIn(kCases), RowName{});
