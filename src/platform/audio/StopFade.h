#pragma once
// The click-free end of a stream: the last rendered buffer is ramped down to
// silence instead of ending on whatever sample the sines stood at. Shared by
// every driver that ends a stream, so they all end the same way.

#include "hal/AudioHardware.h"

// Frames the ramp lasts at a sample rate: 10 ms, at least one frame.
UInt32 stopFadeFrames(Float64 sampleRate);

// Multiplies frame i of an interleaved buffer by a raised-cosine gain that
// falls from 1 at ramp frame 0 to 0 at ramp frame fadeFrames; frames from
// fadeFrames on are set to silence. Buffer frame i is ramp frame firstFrame + i,
// so a ramp longer than one buffer continues across the next ones.
// Allocates nothing; safe on the audio thread.
void applyStopFade(float* interleaved, UInt32 frames, UInt32 channels, UInt32 fadeFrames,
                   UInt32 firstFrame = 0);

// One stop's ramp laid over consecutive buffers of interleaved stereo, each
// continuing where the last left off. The audio thread's own while it runs.
class StopRamp {
public:
    // While no buffer is ramped: the ramp's length at the rate, none of it laid.
    void prepare(Float64 sampleRate) noexcept {
        fadeFrames_ = stopFadeFrames(sampleRate);
        fadedFrames_ = 0;
    }
    void restart() noexcept { fadedFrames_ = 0; }

    // Ramps the next frames down (silence past the ramp's end); true once
    // the whole ramp is laid.
    bool apply(float* interleaved, UInt32 frames) noexcept;

private:
    UInt32 fadeFrames_ = 1;
    UInt32 fadedFrames_ = 0;
};
