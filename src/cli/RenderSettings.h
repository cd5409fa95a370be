#pragma once
// One render request, in the window's own units.

#include "platform/audio/file/FileAudioDevice.h"
#include "program/Program.h"
#include "WindowStartValues.h"

#include <cstdint>
#include <optional>
#include <string>

// The window's seven value controls, in the control panel's order. Unless
// given, each starts where the window's does.
struct ControlValues {
    // Voice one and two: carrier and beat offset in Hz, loudness in tenths.
    double freq = window_start::kFreq;
    double offset = window_start::kOffset;
    double loudness = window_start::kLoudness;
    double freqTwo = window_start::kFreqTwo;
    double offsetTwo = window_start::kOffsetTwo;
    double loudnessTwo = window_start::kLoudnessTwo;
    double noise = window_start::kNoise;  // tenths
};

struct RenderSettings {
    ControlValues controls;
    // A program moves the controls instead, from its start.
    std::optional<program::Program> program;

    std::uint32_t seconds = 0;
    std::uint32_t sampleRate = 48000;
    FileAudioDevice::Container container = FileAudioDevice::Container::Wav;
    FileAudioDevice::Samples samples = FileAudioDevice::Samples::Float32;

    std::string path;
    bool force = false;    // replace an existing file
    bool verbose = false;  // let the engine's device report through
};
