#pragma once
// The soundscape as the audio thread reads it: interleaved stereo float frames
// at the output rate, looped for as long as the program plays.

#include <cstdint>

namespace voices {

class MixInput {
public:
    virtual ~MixInput() = default;
    // Audio thread: fills `frames` stereo frames and never blocks, locks or
    // allocates; frames not decoded yet come out as silence. Returns how many
    // frames were real sound.
    virtual std::uint32_t read(float* interleaved, std::uint32_t frames) noexcept = 0;
};

}  // namespace voices
