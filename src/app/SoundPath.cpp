/*
 * Tries driver candidates one at a time by asking each for the default output device, and returns
 * the first that answers together with its name. A driver that does not answer is destroyed before
 * the next is built, so at most one exists at a time. An environment variable can pick a driver by
 * name and skip the question.
 */
#include "app/SoundPath.h"

#include "platform/audio/pipewire/PipeWireDriver.h"
#include "platform/audio/pulse/PulseAudioDriver.h"
#include "platform/audio/rtaudio/RtAudioDriver.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

template <class Driver>
std::unique_ptr<SoundDriver> make() {
    return std::make_unique<Driver>();
}

// Only the status counts; the device id is read and dropped.
bool answers(SoundDriver& driver) {
    AudioDeviceID device = 0;
    UInt32 size = sizeof device;
    return driver.getHardwareProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &device) == kAudioStatusOK;
}

const std::array kRealSoundPaths{
    SoundPathCandidate{"pipewire", make<PipeWireDriver>},
    SoundPathCandidate{"pulse", make<PulseAudioDriver>},
    SoundPathCandidate{"rtaudio", make<RtAudioDriver>},
};

}  // namespace

SoundPath chooseSoundPath(std::span<const SoundPathCandidate> candidates, const char* fallback) {
    if (candidates.empty()) return {};
    for (const SoundPathCandidate& candidate : candidates) {
        auto driver = candidate.make();
        if (answers(*driver)) return {std::move(driver), candidate.name};
    }
    // The last candidate stands unless a name matches: with "pulse" as fallback, the real table
    // yields its second entry, not "rtaudio".
    const SoundPathCandidate* kept = &candidates.back();
    for (const SoundPathCandidate& candidate : candidates)
        if (std::strcmp(candidate.name, fallback) == 0) kept = &candidate;
    return {kept->make(), kept->name};
}

std::span<const SoundPathCandidate> realSoundPaths() { return kRealSoundPaths; }

// BINAURAL_SOUND_PATH=pipewire|pulse|rtaudio keeps that driver alone, answering
// or not: figures compare the paths on one server in one run.
SoundPath chooseRealSoundPath() {
    // An unknown name, or one in different case, falls through to the ordinary choice.
    if (const char* wanted = std::getenv("BINAURAL_SOUND_PATH"))
        for (const SoundPathCandidate& candidate : kRealSoundPaths)
            if (std::strcmp(candidate.name, wanted) == 0) return {candidate.make(), candidate.name};
    return chooseSoundPath(realSoundPaths(), "pulse");
}
