#include "app/SoundPath.h"

#include "tests/app/SilentDriver.h"
#include "tests/support/RowName.h"
#include "tests/soundcheck/SoundServer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A driver whose sound system answers or not, and nothing more.
class Answering final : public SilentDriver {
public:
    explicit Answering(bool answers) : answers_(answers) {}
    // The one call that can succeed here; the rest keep SilentDriver's "not running", so a choice
    // that relied on another of them would find no candidate answering.
    OSStatus getHardwareProperty(AudioHardwarePropertyID, UInt32*, void*) override {
        return answers_ ? kAudioStatusOK : kAudioStatusNotRunning;
    }

private:
    bool answers_;
};

struct ChoiceCase {
    const char* name;
    std::array<bool, 3> answers;  // of "pipewire", "pulse", "rtaudio", in that order
    const char* chosen;
    std::vector<std::string> tried;  // made, in order (the fallback is made again)
};

class SoundPathChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SoundPathChoice, KeepsTheFirstThatAnswersAndTriesNoFurther) {
    const ChoiceCase& row = GetParam();
    std::vector<std::string> tried;
    auto candidate = [&](const char* name, bool answers) {
        // The name and the answer are captured by value because they are parameters, gone by the
        // time the maker runs; the log is captured by reference so that every maker appends to the
        // same list.
        return SoundPathCandidate{name, [&tried, name, answers] {
                                      tried.push_back(name);
                                      return std::make_unique<Answering>(answers);
                                  }};
    };
    const std::array candidates{candidate("pipewire", row.answers[0]), candidate("pulse", row.answers[1]),
                                candidate("rtaudio", row.answers[2])};
    // The fallback is the middle candidate, so falling back to the first or the last by mistake
    // would show.
    SoundPath path = chooseSoundPath(candidates, "pulse");
    ASSERT_NE(path.driver, nullptr);
    EXPECT_STREQ(path.name, row.chosen);
    EXPECT_EQ(tried, row.tried);
}

INSTANTIATE_TEST_SUITE_P(
    Order, SoundPathChoice,
    testing::Values(ChoiceCase{"PipeWireFirst", {true, true, true}, "pipewire", {"pipewire"}},
                    ChoiceCase{"PulseWhenPipeWireIsSilent", {false, true, true}, "pulse", {"pipewire", "pulse"}},
                    ChoiceCase{"RtAudioLast", {false, false, true}, "rtaudio", {"pipewire", "pulse", "rtaudio"}},
                    ChoiceCase{"NoneAnsweringKeepsTheFallback",
                               {false, false, false},
                               "pulse",
                               {"pipewire", "pulse", "rtaudio", "pulse"}}),
    testing_support::RowName());

// With an empty list the fallback's name matches nothing, and the result is a null driver.
TEST(SoundPathChoice, NoCandidatesGiveNoDriver) {
    EXPECT_EQ(chooseSoundPath({}, "pulse").driver, nullptr);
}

}  // namespace

namespace {

// On the test session's servers: PulseAudio alone answering gives the
// PulseAudio driver, and a native PipeWire beside it is preferred.
TEST(RealSoundPath, TheNativeDriverOfTheServerThatAnswers) {
    if (!soundServerReachable()) GTEST_SKIP() << "no sound server reachable; scripts/test.sh runs this inside one";
    EXPECT_STREQ(chooseRealSoundPath().name, "pulse");
    const char* pipewire = std::getenv("BINAURAL_PIPEWIRE_RUNTIME_DIR");
    // The PulseAudio expectation has already run by here, so this skips only the PipeWire half.
    if (!pipewire) GTEST_SKIP() << "no private PipeWire in this session";
    const std::string hidden = std::getenv("PIPEWIRE_RUNTIME_DIR") ? std::getenv("PIPEWIRE_RUNTIME_DIR") : "";
    setenv("PIPEWIRE_RUNTIME_DIR", pipewire, 1);
    EXPECT_STREQ(chooseRealSoundPath().name, "pipewire");
    setenv("PIPEWIRE_RUNTIME_DIR", hidden.c_str(), 1);
}

}  // namespace
