#pragma once
// One render request, in the window's own units.

#include "platform/audio/file/FileAudioDevice.h"
#include "program/Program.h"
#include "common/ControlTable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace soundscape {
class SoundscapeSource;
}

struct RenderSettings {
    // The seven controls, in the window's units; unless given, each starts
    // where the window's does.
    controls::Values controls = controls::startValues();
    // A program plays instead, from its start.
    std::optional<program::Program> program;
    // Its -m file, opened at the output rate.
    std::shared_ptr<soundscape::SoundscapeSource> soundscape;

    std::uint32_t seconds = 0;
    std::uint32_t sampleRate = 48000;
    FileAudioDevice::Container container = FileAudioDevice::Container::Wav;
    FileAudioDevice::Samples samples = FileAudioDevice::Samples::Float32;

    std::string path;
    bool force = false;    // replace an existing file
    bool verbose = false;  // let the engine's device report through
};
