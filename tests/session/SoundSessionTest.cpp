// The session on the test device: what reaches the engine and when, the
// sleep fade's gain, a program read at each block's first frame up to its
// end, the driver it stands in front of, and its feed on one thread racing
// the main thread's changes on another.

#include "tests/support/CapturedStderr.h"
#include "tests/support/RowName.h"
#include "session/SoundSession.h"
#include "program/ProgramParser.h"
#include "hal/AudioDriver.h"
#include "hal/StreamFormat.h"
#include "platform/audio/testdevice/TestAudioDevice.h"
#include "voices/VoiceBank.h"
#include "tests/voices/FakeSoundscape.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using controls::Control;
using controls::indexOf;
using testing_support::stderrOf;

namespace {

// The engine parameter each control sets, in the control table's order.
constexpr std::array<const std::atomic<double> sinewavedef::*, controls::kControlCount> kEngineFields{
    &sinewavedef::carry,    &sinewavedef::pan,    &sinewavedef::amp, &sinewavedef::carryTwo,
    &sinewavedef::panTwo, &sinewavedef::ampTwo, &sinewavedef::volume,
};

std::shared_ptr<const program::Program> programOf(const char* text) {
    program::ParseResult parsed = program::parseProgram(text, "test.sbg");
    EXPECT_TRUE(parsed.program) << parsed.error.text();
    return std::make_shared<const program::Program>(std::move(*parsed.program));
}

// A slide over a minute, then silence: every value moves, and it ends.
const char* const kSlideThenEnd = "-SE\na: pink/20 200+10/20 300+4/10\nb: pink/40 400-6/30 150+2/20\noff: -\n"
                                  "NOW a ->\n+00:01 b\n+00:02 off\n";

// Each frame of `rendered` is `plain`'s times a gain ramped linearly from
// `from` to `to` over the block, as the session ramps it.
void expectRamped(const std::vector<float>& rendered, const std::vector<float>& plain, double from, double to) {
    ASSERT_EQ(rendered.size(), plain.size());
    const std::size_t frames = plain.size() / kStereoChannels;
    for (std::size_t i = 0; i < frames; ++i) {
        const double gain = from + (to - from) / static_cast<double>(frames) * static_cast<double>(i + 1);
        for (std::size_t ear = 0; ear < kStereoChannels; ++ear)
            ASSERT_EQ(rendered[kStereoChannels * i + ear],
                      static_cast<float>(static_cast<double>(plain[kStereoChannels * i + ear]) * gain))
                << "frame " << i;
    }
}


class SessionTest : public ::testing::Test {
protected:
    SessionTest() { AudioHardwareInstallDriver(&device); }
    ~SessionTest() override {
        session.reset();
        AudioHardwareInstallDriver(nullptr);
    }
    void SetUp() override { stderrOf([&] { session->setup(); }); }

    double engineValue(Control control) const { return (session->engine().*kEngineFields[indexOf(control)]).load(); }
    controls::Values engineValues() const {
        controls::Values values{};
        for (const controls::ControlRow& row : controls::kControls) values[indexOf(row.id)] = engineValue(row.id);
        return values;
    }
    static controls::Values asEngineGetsThem(const program::Sound& s) {
        return {s.voices[0].carrierHz, s.voices[0].offsetHz, s.voices[0].loudness / 10, s.voices[1].carrierHz,
                s.voices[1].offsetHz,  s.voices[1].loudness / 10, s.noise / 10};
    }
    void setAll(double base) {
        for (const controls::ControlRow& row : controls::kControls)
            session->set(row.id, base + static_cast<double>(indexOf(row.id)));
    }
    // 2000 swaps on this thread while another pumps block after block, and
    // every hundredth waits for a block to pass, so both sides interleave.
    template <class Swap>
    void swapWhileTheAudioThreadPumps(Swap swap) {
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> blocks{0};
        std::thread audio([&] {
            while (!done.load()) {
                device.pump();
                blocks.fetch_add(1);
            }
        });
        for (int i = 0; i < 2000; ++i) {
            swap(i);
            if (i % 100 == 0) {
                const std::uint64_t seen = blocks.load();
                while (blocks.load() == seen) std::this_thread::yield();
            }
        }
        done.store(true);
        audio.join();
    }

    TestAudioDevice device;  // 44100 Hz, 512-frame buffers
    std::unique_ptr<SoundSession> session = std::make_unique<SoundSession>();
};

}  // namespace

// Silent, each value is in the engine at once (a start plays it from its
// first frame); playing, it arrives with the next block and not before.
TEST_F(SessionTest, ThePersonsValuesReachTheEngineAtOnceWhileSilentAndAtTheNextBlockWhilePlaying) {
    setAll(1.0);
    for (const controls::ControlRow& row : controls::kControls)
        EXPECT_EQ(engineValue(row.id), 1.0 + static_cast<double>(indexOf(row.id))) << row.option;
    EXPECT_EQ(session->engine().sampleRate.load(), 44100.0);

    ASSERT_TRUE(session->start());
    EXPECT_EQ(session->engine().ampz, 3.0) << "the start took the loudness it found";
    setAll(20.0);
    EXPECT_EQ(engineValue(Control::carrier), 1.0);
    ASSERT_TRUE(device.pump().called);
    for (const controls::ControlRow& row : controls::kControls)
        EXPECT_EQ(engineValue(row.id), 20.0 + static_cast<double>(indexOf(row.id))) << row.option;
}

// Both voices' loudness and the noise, times the gain; nothing else.
TEST_F(SessionTest, TheGainScalesLoudnessAndNoiseOnly) {
    setAll(1.0);
    session->setGain(0.25);
    const controls::Values expected{1.0, 2.0, 3.0 * 0.25, 4.0, 5.0, 6.0 * 0.25, 7.0 * 0.25};
    EXPECT_EQ(engineValues(), expected);
    session->setGain(1.0);
    EXPECT_EQ(engineValues(), (controls::Values{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}));
}

// Each block is the voice bank's rendering of the program's tone set at its
// first frame, on a clock of frames rendered, the engine beside it at no
// level; at the end the session says so; the stopped sound ends the program
// and the person's values come back.
TEST_F(SessionTest, AProgramSoundsThroughTheBankAtEachBlocksFirstFrameUntilItsEnd) {
    setAll(1.0);
    const auto slide = programOf(kSlideThenEnd);
    session->playProgram(slide);
    ASSERT_TRUE(session->start());

    constexpr std::uint32_t kBlock = 512;
    voices::VoiceBank reference(44100.0, slide->bankSetup());
    std::vector<float> expected(kStereoChannels * kBlock);
    std::uint64_t frames = 0;
    while (!session->programEnded()) {
        ASSERT_LT(frames, 44100u * 130) << "the end was never reported";
        const TestAudioDevice::Rendered block = device.pump();
        ASSERT_TRUE(block.called);
        reference.render(slide->voicesAt(static_cast<double>(frames) / 44100.0), expected.data(), kBlock);
        ASSERT_EQ(block.samples, expected) << frames << " frames in";
        EXPECT_EQ(engineValue(Control::loudness), 0.0);
        EXPECT_EQ(engineValue(Control::noise), 0.0);
        frames += kBlock;
        ASSERT_EQ(session->programSeconds(), static_cast<double>(frames) / 44100.0);
    }
    EXPECT_GE(static_cast<double>(frames - kBlock) / 44100.0, 120.0);
    EXPECT_LT(static_cast<double>(frames - 2 * kBlock) / 44100.0, 120.0) << "reported a block late";

    ASSERT_TRUE(session->stop());
    EXPECT_EQ(session->program(), nullptr);
    EXPECT_FALSE(session->programEnded());
    EXPECT_EQ(engineValues(), (controls::Values{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}));
}

// A program stopped while the sound plays is gone for the main thread at
// once; the audio thread gives the bank one more block, faded out to
// nothing, and hands the next back to the person. One played again starts
// over from its beginning with a bank of its own, faded in over its first
// block as it follows the person's sound.
TEST_F(SessionTest, AStoppedProgramFadesOutAndAReplayedOneStartsOverFadingIn) {
    setAll(1.0);
    const auto slide = programOf(kSlideThenEnd);
    session->playProgram(slide);
    ASSERT_TRUE(session->start());
    voices::VoiceBank reference(44100.0, slide->bankSetup());
    std::vector<float> plain(kStereoChannels * 512);
    std::uint64_t frames = 0;
    for (; frames < 10 * 512; frames += 512) {
        device.pump();
        reference.render(slide->voicesAt(static_cast<double>(frames) / 44100.0), plain.data(), 512);
    }
    session->stopProgram();
    EXPECT_EQ(session->program(), nullptr);
    EXPECT_EQ(session->programSeconds(), 0.0);
    const std::vector<float> last = device.pump().samples;
    reference.render(slide->voicesAt(static_cast<double>(frames) / 44100.0), plain.data(), 512);
    expectRamped(last, plain, 1.0, 0.0);
    device.pump();
    EXPECT_EQ(engineValues(), (controls::Values{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}));

    session->playProgram(slide);
    const std::vector<float> first = device.pump().samples;
    voices::VoiceBank fresh(44100.0, slide->bankSetup());
    fresh.render(slide->voicesAt(0.0), plain.data(), 512);
    expectRamped(first, plain, 0.0, 1.0);
    EXPECT_EQ(session->programSeconds(), 512.0 / 44100.0);
}

// A program played in place of one that sounds: the old one's next block
// fades it out where it stands, the one after fades the new one in from its
// start; the new one's clock starts with the block that sounds it.
TEST_F(SessionTest, AProgramPlayedOverAnotherFadesItOutThenFadesIn) {
    const auto slide = programOf(kSlideThenEnd);
    const auto other = programOf("a: pink/20 300+6/30\nNOW a\n");
    session->playProgram(slide);
    ASSERT_TRUE(session->start());
    voices::VoiceBank reference(44100.0, slide->bankSetup());
    std::vector<float> plain(kStereoChannels * 512);
    std::uint64_t frames = 0;
    for (; frames < 10 * 512; frames += 512) {
        device.pump();
        reference.render(slide->voicesAt(static_cast<double>(frames) / 44100.0), plain.data(), 512);
    }
    session->playProgram(other);
    EXPECT_EQ(session->program(), other.get());
    EXPECT_EQ(session->programSeconds(), 0.0);
    const std::vector<float> last = device.pump().samples;
    reference.render(slide->voicesAt(static_cast<double>(frames) / 44100.0), plain.data(), 512);
    expectRamped(last, plain, 1.0, 0.0);
    EXPECT_EQ(session->programSeconds(), 0.0);

    const std::vector<float> first = device.pump().samples;
    voices::VoiceBank fresh(44100.0, other->bankSetup());
    fresh.render(other->voicesAt(0.0), plain.data(), 512);
    expectRamped(first, plain, 0.0, 1.0);
    EXPECT_EQ(session->programSeconds(), 512.0 / 44100.0);
}

// A program played from a position starts its clock there: the first block
// is the program's sound at that second, as a fresh bank renders it, faded
// in from nothing (mid-way, it would start with a step).
TEST_F(SessionTest, AProgramPlayedFromAPositionStartsItsClockThere) {
    const auto slide = programOf(kSlideThenEnd);
    session->playProgram(slide, nullptr, 60.0);
    ASSERT_TRUE(session->start());
    const std::vector<float> first = device.pump().samples;
    voices::VoiceBank fresh(44100.0, slide->bankSetup());
    std::vector<float> expected(first.size());
    fresh.render(slide->voicesAt(60.0), expected.data(), static_cast<std::uint32_t>(first.size() / kStereoChannels));
    expectRamped(first, expected, 0.0, 1.0);
    EXPECT_EQ(session->programSeconds(), (60.0 * 44100.0 + 512.0) / 44100.0);
}

// The sleep fade's gain on a program: a block ramps from the last block's
// gain to the new one, frame by frame, so it never steps.
TEST_F(SessionTest, TheGainRampsAProgramAcrossTheBlock) {
    const auto steady = programOf("a: pink/20 200+10/30\nNOW a\n");
    session->playProgram(steady);
    ASSERT_TRUE(session->start());
    voices::VoiceBank reference(44100.0, steady->bankSetup());
    std::vector<float> expected(kStereoChannels * 512);
    std::uint64_t frames = 0;
    for (; frames < 44100 * 40; frames += 512) {  // past the set's fade-in
        device.pump();
        reference.render(steady->voicesAt(static_cast<double>(frames) / 44100.0), expected.data(), 512);
    }
    session->setGain(0.5);
    const std::vector<float> ramped = device.pump().samples;
    reference.render(steady->voicesAt(static_cast<double>(frames) / 44100.0), expected.data(), 512);
    ASSERT_EQ(ramped.size(), expected.size());
    for (std::size_t i = 0; i < 512; ++i) {
        const double gain = 1.0 + (0.5 - 1.0) / 512.0 * static_cast<double>(i + 1);
        for (std::size_t ear = 0; ear < kStereoChannels; ++ear)
            ASSERT_EQ(ramped[kStereoChannels * i + ear],
                      static_cast<float>(static_cast<double>(expected[kStereoChannels * i + ear]) * gain))
                << "frame " << i;
    }
}

// A block as the session mixes a constant soundscape `level` into `under`:
// the gain ramped from `from` to `to` across it, frame by frame.
std::vector<float> withConstantMix(const std::vector<float>& under, double level, double from, double to) {
    std::vector<float> mixed(under.size());
    const std::size_t frames = under.size() / kStereoChannels;
    for (std::size_t i = 0; i < frames; ++i) {
        const double g = from + (to - from) / static_cast<double>(frames) * static_cast<double>(i + 1);
        for (std::size_t ear = 0; ear < kStereoChannels; ++ear)
            mixed[kStereoChannels * i + ear] =
                static_cast<float>(static_cast<double>(under[kStereoChannels * i + ear]) + g * level);
    }
    return mixed;
}

// The person's soundscape comes in from silence over a block, at its level
// times the sleep fade's gain, and goes with None; without one the engine's
// silence is left as it is.
TEST_F(SessionTest, ASoundscapeIsAddedAtItsLevelTimesTheGainAndRampedIn) {
    for (Control level : {Control::loudness, Control::loudnessTwo, Control::noise}) session->set(level, 0.0);
    ASSERT_TRUE(session->start());
    const std::vector<float> silence(kStereoChannels * 512, 0.0f);
    ASSERT_EQ(device.pump().samples, silence);
    session->setSoundscape(std::make_shared<voices_test::FakeSoundscape>(44100.0, 0.0, 0.0, 0.5), 0.5);
    EXPECT_EQ(device.pump().samples, withConstantMix(silence, 0.5, 0.0, 0.5));
    EXPECT_EQ(device.pump().samples, withConstantMix(silence, 0.5, 0.5, 0.5));
    session->setGain(0.5);
    EXPECT_EQ(device.pump().samples, withConstantMix(silence, 0.5, 0.5, 0.25));
    session->setSoundscapeLevel(1.0);
    session->setGain(1.0);
    EXPECT_EQ(device.pump().samples, withConstantMix(silence, 0.5, 0.25, 1.0));
    session->setSoundscape(nullptr, 1.0);
    EXPECT_EQ(device.pump().samples, silence);
}

// Under a program without mix voices the session mixes the soundscape over
// the bank; one with mix voices has its bank read a soundscape (here none)
// and the session adds nothing.
TEST_F(SessionTest, ASoundscapeGoesUnderAProgramUnlessItsBankHasMixVoices) {
    session->setSoundscape(std::make_shared<voices_test::FakeSoundscape>(44100.0, 0.0, 0.0, 0.5), 1.0);
    for (const char* text : {"a: pink/20 200+10/30\nNOW a\n", "a: mix/50 200+10/30\nNOW a\n"}) {
        SCOPED_TRACE(text);
        const auto played = programOf(text);
        session->playProgram(played);
        ASSERT_TRUE(session->start());
        const std::vector<float> first = device.pump().samples;
        ASSERT_TRUE(session->stop());
        voices::VoiceBank fresh(44100.0, played->bankSetup());
        std::vector<float> bank(first.size());
        fresh.render(played->voicesAt(0.0), bank.data(), static_cast<std::uint32_t>(bank.size() / kStereoChannels));
        EXPECT_EQ(first, played->hasMixLevels() ? bank : withConstantMix(bank, 0.5, 0.0, 1.0));
    }
}

// A move while the program plays: the block after it fades the old place
// out to nothing, the next fades the new place in, on the same bank (its
// oscillators run on), and the clock counts on from there. The place shown
// is the new one from the moment it is asked for.
TEST_F(SessionTest, AMoveWhilePlayingFadesOutThenInAtTheNewPlace) {
    const auto slide = programOf(kSlideThenEnd);
    session->playProgram(slide);
    ASSERT_TRUE(session->start());
    voices::VoiceBank reference(44100.0, slide->bankSetup());
    std::vector<float> plain(kStereoChannels * 512);
    std::uint64_t frames = 0;
    for (; frames < 44100 * 5; frames += 512) {
        device.pump();
        reference.render(slide->voicesAt(static_cast<double>(frames) / 44100.0), plain.data(), 512);
    }
    session->seekProgram(70.0);
    EXPECT_EQ(session->programSeconds(), 70.0);

    const std::vector<float> out = device.pump().samples;
    reference.render(slide->voicesAt(static_cast<double>(frames) / 44100.0), plain.data(), 512);
    expectRamped(out, plain, 1.0, 0.0);
    EXPECT_EQ(session->programSeconds(), 70.0) << "the clock moves with the block that fades in";

    const std::vector<float> in = device.pump().samples;
    reference.render(slide->voicesAt(70.0), plain.data(), 512);
    expectRamped(in, plain, 0.0, 1.0);
    EXPECT_EQ(session->programSeconds(), (70.0 * 44100.0 + 512.0) / 44100.0);

    const std::vector<float> on = device.pump().samples;
    reference.render(slide->voicesAt((70.0 * 44100.0 + 512.0) / 44100.0), plain.data(), 512);
    EXPECT_EQ(on, plain);
}

// Past the end the session says so; a move back takes that back at once,
// and the run plays on from there. Silent, a move places the next start,
// which fades in as any start mid-way does.
TEST_F(SessionTest, AMoveBackFromTheEndPlaysOnAndASilentMovePlacesTheStart) {
    const auto slide = programOf(kSlideThenEnd);
    session->playProgram(slide, nullptr, 119.9);
    ASSERT_TRUE(session->start());
    for (int i = 0; i < 20 && !session->programEnded(); ++i) device.pump();
    ASSERT_TRUE(session->programEnded());
    session->seekProgram(10.0);
    EXPECT_FALSE(session->programEnded());
    for (int i = 0; i < 4; ++i) device.pump();
    EXPECT_FALSE(session->programEnded());
    EXPECT_NEAR(session->programSeconds(), 10.0 + 3 * 512.0 / 44100.0, 1e-9);

    ASSERT_TRUE(session->stop());
    session->playProgram(slide);
    session->seekProgram(60.0);
    EXPECT_EQ(session->programSeconds(), 60.0);
    ASSERT_TRUE(session->start());
    const std::vector<float> first = device.pump().samples;
    voices::VoiceBank fresh(44100.0, slide->bankSetup());
    std::vector<float> expected(first.size());
    fresh.render(slide->voicesAt(60.0), expected.data(), 512);
    expectRamped(first, expected, 0.0, 1.0);
}

// The device is handed the session's procedure with the session, and the
// driver is given back when the session goes.
TEST_F(SessionTest, TheDriverRendersThroughTheSessionAndIsGivenBack) {
    ASSERT_TRUE(session->start());
    const auto& added = device.calls();
    ASSERT_EQ(device.callCount(TestAudioDevice::Call::AddIOProc), 1u);
    for (const TestAudioDevice::CallRecord& call : added)
        if (call.call == TestAudioDevice::Call::AddIOProc) {
            EXPECT_EQ(call.proc, SoundSession::renderProcedure());
            EXPECT_EQ(call.clientData, session.get());
        }
    EXPECT_NE(AudioHardwareInstalledDriver(), &device);
    ASSERT_TRUE(session->stop());
    EXPECT_FALSE(device.attached());
    session.reset();
    EXPECT_EQ(AudioHardwareInstalledDriver(), &device);
}

namespace {

struct DeviceCase {
    std::string name;
    bool serverAnswers;
    bool floatFormat;
    bool initialized;
    bool serverAnswered;
};

class SessionStateTest : public SessionTest, public ::testing::WithParamInterface<DeviceCase> {
protected:
    void SetUp() override {}
};

const DeviceCase kDevices[] = {
    {"DeviceOpened", true, true, true, true},
    {"NoServer", false, true, false, false},
    {"DeviceTheEngineRefuses", true, false, false, true},
};

}  // namespace

// What the session says of the device, for the window's status.
TEST_P(SessionStateTest, SaysWhetherTheDeviceOpenedAndWhetherAServerAnswered) {
    const DeviceCase& c = GetParam();
    if (!c.serverAnswers) device.setStatus(TestAudioDevice::Call::GetHardwareProperty, kAudioStatusNotRunning);
    if (!c.floatFormat) {
        AudioStreamBasicDescription format = TestAudioDevice::floatStereoFormat(44100);
        format.mFormatFlags &= ~kAudioFormatFlagIsFloat;
        device.setStreamFormat(format);
    }
    stderrOf([&] { session->setup(); });
    EXPECT_EQ(session->initialized(), c.initialized);
    EXPECT_EQ(session->serverAnswered(), c.serverAnswered);
    EXPECT_EQ(session->start(), c.initialized);
    EXPECT_EQ(session->playing(), c.initialized);
}

INSTANTIATE_TEST_SUITE_P(Devices, SessionStateTest, ::testing::ValuesIn(kDevices), testing_support::RowName());

// An audio thread pumping block after block while the main thread swaps
// programs, stops and moves them and moves every value: no block reads a program that
// is gone (the sanitizers' builds see any such read or race), and once the
// audio thread is past them every replaced program is freed.
TEST_F(SessionTest, ProgramsSwapSafelyWhileTheAudioThreadReadsThem) {
    const auto one = programOf(kSlideThenEnd);
    const auto two = programOf("a: pink/10 300-4/20\nNOW a\n");
    ASSERT_TRUE(session->start());
    swapWhileTheAudioThreadPumps([&](int i) {
        session->playProgram(i % 2 ? one : two);
        session->set(Control::carrier, 100.0 + i);
        if (i % 7 == 0) session->stopProgram();
        if (i % 5 == 0) session->seekProgram(i % 120);
    });
    ASSERT_TRUE(session->stop());  // a stopped sound ends the last program at once
    EXPECT_EQ(one.use_count(), 1);
    EXPECT_EQ(two.use_count(), 1);
    device.pump();
    EXPECT_EQ(engineValue(Control::carrier), 100.0 + 1999);
}

// Soundscapes swapped while an audio thread mixes them: none is read once
// gone, and each is freed once the audio thread is past it.
TEST_F(SessionTest, SoundscapesSwapSafelyWhileTheAudioThreadMixesThem) {
    auto one = std::make_shared<voices_test::FakeSoundscape>(44100.0, 440.0, 330.0, 0.1);
    auto two = std::make_shared<voices_test::FakeSoundscape>(44100.0, 0.0, 0.0, 0.1);
    ASSERT_TRUE(session->start());
    swapWhileTheAudioThreadPumps([&](int i) {
        session->setSoundscape(i % 3 == 0 ? nullptr : i % 3 == 1 ? one : two, 0.5);
        session->setSoundscapeLevel(0.25 * (i % 4));
    });
    session->setSoundscape(nullptr, 0.5);
    EXPECT_EQ(one.use_count(), 1);
    EXPECT_EQ(two.use_count(), 1);
}
