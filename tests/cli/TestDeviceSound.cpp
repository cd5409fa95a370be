/*
 * Makes the reference sound that rendered files are compared with, and compares it bit for bit.
 * One path pumps a whole engine through the test device, the other renders a program's voices
 * straight from a voice bank. Both work in whole engine blocks, cut the result to the frames asked
 * for and then fade its end, so the fade lies on the last frames kept and not on the surplus of
 * the last block.
 */
#include "tests/cli/TestDeviceSound.h"

#include "tests/support/CapturedStderr.h"
#include "platform/audio/StopFade.h"
#include "hal/StreamFormat.h"
#include "platform/audio/testdevice/TestAudioDevice.h"
#include "voices/VoiceBank.h"

#include <gtest/gtest.h>

#include <cstring>

std::vector<float> pumpedFromTestDevice(int rate, std::uint64_t frames, const ControlsAt& setControls) {
    TestAudioDevice device;
    device.setStreamFormat(TestAudioDevice::floatStereoFormat(rate));
    device.setBufferSize(engineBlockFrames(rate) * kStereoFloatBytesPerFrame);
    AudioHardwareInstallDriver(&device);
    Sinewave engine;
    testing_support::stderrOf([&] { engine.setup(); });
    setControls(engine, 0);
    EXPECT_TRUE(engine.start());
    std::vector<float> samples;
    // Samples are interleaved, so the size divided by the channels is the number of frames done,
    // which setControls gets before each block.
    while (samples.size() < kStereoChannels * frames) {
        setControls(engine, samples.size() / kStereoChannels);
        const auto buffer = device.pump();
        samples.insert(samples.end(), buffer.samples.begin(), buffer.samples.end());
    }
    // The last block may run past the end. The fade below needs at least its own length in frames,
    // as frames - fade is unsigned.
    samples.resize(kStereoChannels * frames);
    const UInt32 fade = stopFadeFrames(static_cast<UInt32>(rate));
    applyStopFade(&samples[kStereoChannels * (frames - fade)], fade, kStereoChannels, fade);
    EXPECT_TRUE(engine.stop());
    AudioHardwareInstallDriver(nullptr);
    return samples;
}

std::vector<float> bankBlocks(const program::Program& program, int rate, std::uint64_t frames) {
    voices::VoiceBank bank(rate, program.bankSetup());
    const UInt32 block = engineBlockFrames(rate);
    // One spare block gives the last render room: with blocks of 512, 1000 frames are written up
    // to 1024, within the 1512 allocated.
    std::vector<float> samples(kStereoChannels * (frames + block));
    for (std::uint64_t done = 0; done < frames; done += block)
        bank.render(program.voicesAt(double(done) / rate), &samples[kStereoChannels * done], block);
    samples.resize(kStereoChannels * frames);
    const UInt32 fade = stopFadeFrames(static_cast<UInt32>(rate));
    applyStopFade(&samples[kStereoChannels * (frames - fade)], fade, kStereoChannels, fade);
    return samples;
}

void expectSameSamples(const std::vector<float>& file, const std::vector<float>& pumped) {
    ASSERT_EQ(file.size(), pumped.size());
    std::size_t firstDifference = pumped.size();
    for (std::size_t i = 0; i < pumped.size() && firstDifference == pumped.size(); ++i)
        if (std::memcmp(&file[i], &pumped[i], sizeof(float)) != 0) firstDifference = i;
    // The message is built only on failure, when firstDifference is a valid index; on success it
    // equals the size.
    EXPECT_EQ(firstDifference, pumped.size()) << "file " << file[firstDifference] << ", test device "
                                              << pumped[firstDifference] << " at sample " << firstDifference;
}
