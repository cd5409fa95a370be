#pragma once
// Plays a program's tone set: sixteen positions of any voice kind, mixed into
// interleaved stereo float frames (1.0 = full scale, clipped there). Built
// once with every buffer it needs; render() runs on the audio thread and
// never allocates, locks or prints.

#include "voices/BankSetup.h"
#include "voices/Voice.h"

#include <cstdint>
#include <memory>

namespace voices {

class MixInput;

class VoiceBank {
public:
    // `mix` may be null (then the mix kinds are silent); it must outlive the bank.
    VoiceBank(double sampleRate, const BankSetup& setup, MixInput* mix = nullptr);
    ~VoiceBank();
    VoiceBank(const VoiceBank&) = delete;
    VoiceBank& operator=(const VoiceBank&) = delete;

    // Writes `frames` stereo frames of `set`. Frequencies hold for the whole
    // call; amplitudes move linearly from the last call's values to `set`'s.
    void render(const VoiceSet& set, float* interleavedStereo, std::uint32_t frames) noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace voices
