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
