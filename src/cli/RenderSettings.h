#pragma once
// One render request, in the window's own units.

#include "FileAudioDevice.h"

#include <cstdint>
#include <string>

struct RenderSettings {
    // Voice one and two: carrier and beat offset in Hz, loudness in tenths.
    double freq = 200.0;
    double offset = 10.0;
    double loudness = 3.0;
    double freqTwo = 300.0;
    double offsetTwo = 4.0;
    double loudnessTwo = 0.0;
    double noise = 0.0;  // tenths

    std::uint32_t seconds = 0;
    std::uint32_t sampleRate = 48000;
    FileAudioDevice::Container container = FileAudioDevice::Container::Wav;
    FileAudioDevice::Samples samples = FileAudioDevice::Samples::Float32;

    std::string path;
    bool force = false;    // replace an existing file
    bool verbose = false;  // let the engine's device report through
};
