// Opening, starting and stopping the device, on the scriptable test device.

#include "tests/engine/EngineFixture.h"
#include "tests/support/SetupLines.h"

#include <cmath>

using Call = TestAudioDevice::Call;

// Drives an engine through setup, start and stop against a scripted device, and checks the
// engine's flags against the device's own log of calls. A test scripts the device first, since
// setup reads it once, then runs setup, clears the log where it wants only later calls, and acts.
// Setup must succeed before start is accepted, and start before stop; a refused call leaves the
// log empty. Two parameterized suites cover failure: one breaks setup at each of its checks, the
// other breaks a single platform call during start or stop and then retries.
class Lifecycle : public EngineOnTestDevice {};

TEST_F(Lifecycle, NewEngineIsZeroAndRefusesToStart) {
    const Sinewave fresh;
    const double doubles[] = {
        fresh.freq_left,       fresh.freq_right,          fresh.pan,           fresh.amp,
        fresh.carry,           fresh.sampleRate,          fresh.freqz_left,    fresh.freqz_right,
        fresh.ampz,            fresh.phase_left,          fresh.phase_right,   fresh.freq_leftTwo,
        fresh.freq_rightTwo,   fresh.panTwo,              fresh.ampTwo,        fresh.carryTwo,
        fresh.sampleRateTwo,   fresh.freqz_leftTwo,       fresh.freqz_rightTwo, fresh.ampzTwo,
        fresh.phase_leftTwo,   fresh.phase_rightTwo,      fresh.volume,        fresh.deviceFormat.mSampleRate};
    for (double d : doubles) EXPECT_EQ(d, 0.0);
    EXPECT_EQ(fresh.initialized, 0);
    EXPECT_EQ(fresh.soundPlaying, 0);
    EXPECT_EQ(fresh.device, 0u);
    EXPECT_EQ(fresh.deviceBufferSize, 0u);
    // The whole record is compared byte by byte, so a format field added later is covered without
    // being named here.
    const AudioStreamBasicDescription zero{};
    EXPECT_EQ(std::memcmp(&fresh.deviceFormat, &zero, sizeof zero), 0);

    // Without setup, initialized is still 0, so both calls are turned away before they reach the
    // device.
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(engine.stop());
    EXPECT_TRUE(device.calls().empty());
}

TEST_F(Lifecycle, SuccessfulSetupPrintsEightLines) {
    // An id other than the test device's usual 42 shows that the engine keeps the id the device
    // reported.
    device.setDefaultDevice(77);
    EXPECT_EQ(setupAndCapture(), testing_support::setupLines(4096, 44100));  // the test device's defaults
    EXPECT_EQ(engine.initialized, 1);
    EXPECT_EQ(engine.soundPlaying, 0);
    EXPECT_EQ(engine.device, 77u);
    EXPECT_EQ(engine.deviceBufferSize, 4096u);
    EXPECT_EQ(engine.deviceFormat.mSampleRate, 44100.0);

    // The default device is asked for first because the two later queries are addressed to its id.
    ASSERT_EQ(device.calls().size(), 3u);
    EXPECT_EQ(device.calls()[0].property, kAudioHardwarePropertyDefaultOutputDevice);
    EXPECT_EQ(device.calls()[1].property, kAudioDevicePropertyBufferSize);
    EXPECT_EQ(device.calls()[1].device, 77u);
    EXPECT_EQ(device.calls()[2].property, kAudioDevicePropertyStreamFormat);
}

// Every way setup can fail, each with the one line it prints after what came before.
struct SetupFailure {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing; they reach the
    // device only through the argument.
    void (*script)(TestAudioDevice&);
    // The complete output, not just the failing line: once the buffer size has been read, its line
    // comes before the error.
    const char* printed;
};

class SetupFails : public EngineOnTestDevice, public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(SetupFails, PrintsItsLineAndStaysUninitialised) {
    // The script has to run before setup, which is the only time the device is queried.
    GetParam().script(device);
    EXPECT_EQ(setupAndCapture(), GetParam().printed);
    EXPECT_EQ(engine.initialized, 0);
    // Setup's own queries are dropped from the log, so an empty log below speaks only for start
    // and stop.
    device.clearCalls();
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(engine.stop());
    EXPECT_TRUE(device.calls().empty()) << "a refused start or stop makes no platform call";
}

// Starts from a format setup accepts and changes only what a row asks for, keeping the frame size
// in step with 32-bit samples: 8 bytes for two channels, 4 for one.
AudioStreamBasicDescription withFormat(UInt32 formatID, UInt32 flags, UInt32 channels) {
    AudioStreamBasicDescription f = TestAudioDevice::floatStereoFormat(48000);
    f.mFormatID = formatID;
    f.mFormatFlags = flags;
    f.mChannelsPerFrame = channels;
    f.mBytesPerFrame = 4 * channels;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SetupFails,
    ::testing::Values(
        SetupFailure{"NoDefaultDevice",
                     [](TestAudioDevice& d) { d.setStatus(Call::GetHardwareProperty, 560947818); },
                     "get kAudioHardwarePropertyDefaultOutputDevice error 560947818\n"},
        SetupFailure{"BufferSizeRefused",
                     [](TestAudioDevice& d) { d.setPropertyStatus(kAudioDevicePropertyBufferSize, -50); },
                     "get kAudioDevicePropertyBufferSize error -50\n"},
        SetupFailure{"StreamFormatRefused",
                     [](TestAudioDevice& d) { d.setPropertyStatus(kAudioDevicePropertyStreamFormat, 7); },
                     "deviceBufferSize = 4096\nget kAudioDevicePropertyStreamFormat error 7\n"},
        SetupFailure{"NotLinearPCM",
                     [](TestAudioDevice& d) {
                         // The float flag and two channels would both pass, so the format id alone
                         // causes the refusal.
                         d.setStreamFormat(withFormat(fourCharCode("ac-3"), kAudioFormatFlagIsFloat, 2));
                     },
                     "deviceBufferSize = 4096\nmFormatID !=  kAudioFormatLinearPCM\n"},
        SetupFailure{"IntegerPCM",
                     [](TestAudioDevice& d) {
                         // Linear PCM with two channels but no float flag, so the row gets past
                         // the format id and stops at the float check.
                         d.setStreamFormat(withFormat(kAudioFormatLinearPCM, kAudioFormatFlagIsPacked, 2));
                     },
                     "deviceBufferSize = 4096\nSorry, currently only works with float format....\n"},
        SetupFailure{"MonoFloat",
                     [](TestAudioDevice& d) {
                         d.setStreamFormat(withFormat(kAudioFormatLinearPCM, kAudioFormatFlagIsFloat, 1));
                     },
                     "deviceBufferSize = 4096\nSorry, currently only works with 2 interleaved 32-bit channels....\n"},
        SetupFailure{"NonInterleavedFloat",
                     [](TestAudioDevice& d) {
                         // Two float channels are not enough: the non-interleaved flag alone
                         // brings the same refusal as mono.
                         d.setStreamFormat(withFormat(kAudioFormatLinearPCM,
                                                      kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved, 2));
                     },
                     "deviceBufferSize = 4096\nSorry, currently only works with 2 interleaved 32-bit channels....\n"}),
    RowName());

TEST_F(Lifecycle, NoDriverAtAllIsAFailedSetup) {
    // Takes away the driver the fixture installed, so the very first query fails and its status is
    // what gets printed.
    AudioHardwareInstallDriver(nullptr);
    EXPECT_EQ(setupAndCapture(), "get kAudioHardwarePropertyDefaultOutputDevice error " +
                                     std::to_string(kAudioStatusNotRunning) + "\n");
    EXPECT_FALSE(engine.start());
}

TEST_F(Lifecycle, FrequencySettersCopyTheRateTheFormatHoldsThen) {
    // Before setup the stored format is all zero, so the setter copies a rate of 0; the rate
    // becomes right only when a frequency is set again after setup.
    engine.setFreqVal(200);
    EXPECT_EQ(engine.sampleRate.load(), 0.0);
    device.setStreamFormat(TestAudioDevice::floatStereoFormat(48000));
    setupAndCapture();
    engine.setFreqVal(210);
    EXPECT_EQ(engine.carry.load(), 210.0);
    EXPECT_EQ(engine.sampleRate.load(), 48000.0);
    EXPECT_EQ(engine.sampleRateTwo.load(), 0.0) << "setFreqVal refreshes only its own voice";
    engine.setFreqValTwo(300);
    EXPECT_EQ(engine.sampleRateTwo.load(), 48000.0);
}

TEST_F(Lifecycle, SettersStoreValuesUnchanged) {
    // A negative, a huge value and a negative zero would each expose clamping or normalising in a
    // setter.
    const double values[] = {0.0, -3.5, 1e300, -0.0};
    for (double v : values) {
        engine.setAmpVal(v);
        engine.setAmpValTwo(v);
        engine.setPanVal(v);
        engine.setPanValTwo(v);
        engine.setNoiseVal(v);
        engine.setFreqVal(v);
        engine.setFreqValTwo(v);
        for (double stored : {engine.amp.load(), engine.ampTwo.load(), engine.pan.load(), engine.panTwo.load(),
                              engine.volume.load(), engine.carry.load(), engine.carryTwo.load()}) {
            // Negative zero compares equal to zero, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(stored), std::signbit(v));
            EXPECT_EQ(stored, v);
        }
    }
}

TEST_F(Lifecycle, DeviceIsReadOnceInSetup) {
    setupAndCapture();
    device.setStreamFormat(TestAudioDevice::floatStereoFormat(96000));
    device.setBufferSize(256);
    // The setter takes its rate from the format saved in setup, hence 44100 although the device
    // now says 96000.
    engine.setFreqVal(200);
    EXPECT_EQ(engine.sampleRate.load(), 44100.0);
    EXPECT_EQ(engine.deviceBufferSize, 4096u);
}

TEST_F(Lifecycle, StartAttachesTheRenderProcedureWithTheRecord) {
    setupWith(200, 10, 0.5, 300, 4, 0.2);
    device.clearCalls();
    EXPECT_TRUE(engine.start());
    EXPECT_EQ(engine.soundPlaying, 1);
    ASSERT_EQ(device.calls().size(), 2u);
    EXPECT_EQ(device.calls()[0].call, Call::AddIOProc);
    EXPECT_EQ(device.calls()[0].proc, &appIOProc);
    // The procedure gets this pointer back untyped, so it must be the address of the sinewavedef
    // base, the type the render code works on.
    EXPECT_EQ(device.calls()[0].clientData, static_cast<sinewavedef*>(&engine));
    EXPECT_EQ(device.calls()[0].device, 42u);
    EXPECT_EQ(device.calls()[1].call, Call::Start);
    // Start puts the running amplitudes at their targets at once, while the running frequency
    // begins at zero and glides up.
    EXPECT_EQ(engine.ampz, 0.5);
    EXPECT_EQ(engine.ampzTwo, 0.2);
    EXPECT_EQ(engine.freqz_left, 0.0);
}

TEST_F(Lifecycle, StartWhilePlayingIsRefusedAndResetsNothing) {
    setupWith(200, 10, 0.5);
    ASSERT_TRUE(engine.start());
    // One rendered buffer moves the phase off zero; otherwise a start that wrongly reset it would
    // go unnoticed.
    device.pump();
    const double phase = engine.phase_left;
    device.clearCalls();
    EXPECT_FALSE(engine.start());
    EXPECT_TRUE(device.calls().empty());
    EXPECT_EQ(engine.phase_left, phase);
    device.pump();
    EXPECT_GT(engine.phase_left, phase) << "the phases run on";
}

TEST_F(Lifecycle, StopWhenReadyIsRefusedWithoutAPlatformCall) {
    setupWith(200, 10, 0.5);
    device.clearCalls();
    EXPECT_FALSE(engine.stop());
    EXPECT_TRUE(device.calls().empty());
}

TEST_F(Lifecycle, StopThenStartGlidesUpFromZeroAgain) {
    setupWith(200, 10, 0.5);
    ASSERT_TRUE(engine.start());
    device.pump();
    device.clearCalls();
    ASSERT_TRUE(engine.stop());
    EXPECT_EQ(engine.soundPlaying, 0);
    ASSERT_EQ(device.calls().size(), 2u);
    // The device is stopped before the procedure is detached, the reverse of the order in start.
    EXPECT_EQ(device.calls()[0].call, Call::Stop);
    EXPECT_EQ(device.calls()[1].call, Call::RemoveIOProc);
    EXPECT_FALSE(device.attached());
    EXPECT_NE(engine.phase_left, 0.0) << "stop leaves the running state";

    ASSERT_TRUE(engine.start());
    EXPECT_EQ(engine.phase_left, 0.0);
    EXPECT_EQ(engine.freqz_left, 0.0);
    const auto r = device.pump();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.samples[i], 0.0f);
    // The glide after one default buffer from zero: 4096 bytes at 8 bytes a frame, so 512 frames.
    // The match is exact, so a change to the buffer size, the rate or the glide arithmetic changes
    // this figure.
    EXPECT_EQ(engine.freqz_left, 0.011708072040909135);
}

// The rows of the state table in which a platform call fails.
struct FailureRow {
    const char* name;
    bool playingFirst;
    Call failing;
    // Picks the operation under test: true calls start, false calls stop.
    bool operationIsStart;
    bool playingAfter;
    // Whether the device still holds the render procedure after the failure. In these rows it
    // agrees with playingAfter, so a failed stop can be tried again.
    bool attachedAfter;
};

class DeviceCallFails : public EngineOnTestDevice, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(DeviceCallFails, OperationSaysNoAndStateFollowsTheTable) {
    const FailureRow row = GetParam();
    setupWith(200, 10, 0.5);
    if (row.playingFirst) {
        ASSERT_TRUE(engine.start());
    }
    // Set only after the optional first start, which has to succeed for the row to begin in the
    // playing state.
    device.setStatus(row.failing, -1);
    EXPECT_FALSE(row.operationIsStart ? engine.start() : engine.stop());
    EXPECT_EQ(engine.soundPlaying, row.playingAfter ? 1 : 0);
    EXPECT_EQ(engine.initialized, 1);
    EXPECT_EQ(device.attached(), row.attachedAfter);

    // Once the device behaves again, the same operation goes through.
    device.setStatus(row.failing, 0);
    // Clears the failed attempt from the log, so the first call seen below belongs to the retry.
    device.clearCalls();
    if (row.playingAfter) {
        EXPECT_FALSE(engine.start());
        EXPECT_TRUE(engine.stop());
        // The refused start just above logs nothing, so the front entry is the stop's own. Even
        // where only the detach had failed, the retry begins with Stop again.
        EXPECT_EQ(device.calls().front().call, Call::Stop) << "a later stop starts over";
    } else {
        EXPECT_TRUE(engine.start());
        // Exactly one attach on the retry, also after a failed Start, because that failure had
        // already detached the procedure.
        EXPECT_EQ(device.callCount(Call::AddIOProc), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StateTable, DeviceCallFails,
    ::testing::Values(FailureRow{"AttachFails", false, Call::AddIOProc, true, false, false},
                      // The procedure is detached again, so nothing is attached twice.
                      FailureRow{"StartFails", false, Call::Start, true, false, false},
                      FailureRow{"StopFails", true, Call::Stop, false, true, true},
                      FailureRow{"DetachFails", true, Call::RemoveIOProc, false, true, true}),
    RowName());

TEST_F(Lifecycle, FailedStartDetachesTheProcedure) {
    setupWith(200, 10, 0.5);
    device.setStatus(Call::Start, -1);
    device.clearCalls();
    EXPECT_FALSE(engine.start());
    // Attach, the failing Start, then the detach that undoes the attach; the device logs a call
    // even when it returns an error.
    ASSERT_EQ(device.calls().size(), 3u);
    EXPECT_EQ(device.calls()[2].call, Call::RemoveIOProc);
}
