#pragma once
// The one stream layout every driver of ours offers and the engine renders:
// two interleaved 32-bit float channels.

#include "hal/AudioHardware.h"

#include <algorithm>
#include <climits>
#include <cmath>

inline constexpr UInt32 kStereoChannels = 2;
inline constexpr UInt32 kFloatBitsPerSample = CHAR_BIT * sizeof(float);
inline constexpr UInt32 kStereoFloatBytesPerFrame = kStereoChannels * sizeof(float);

constexpr AudioStreamBasicDescription interleavedFloatStereo(Float64 sampleRate) {
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    format.mBytesPerPacket = kStereoFloatBytesPerFrame;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = kStereoFloatBytesPerFrame;
    format.mChannelsPerFrame = kStereoChannels;
    format.mBitsPerChannel = kFloatBitsPerSample;
    return format;
}

// The frames of one engine block at a rate: about 10.7 ms at any rate (512
// frames at 48 kHz), a multiple of 32, as every real driver hands the engine.
inline UInt32 engineBlockFrames(Float64 sampleRate) {
    const double frames = std::round(sampleRate * (512.0 / 48000.0) / 32.0) * 32.0;
    return static_cast<UInt32>(std::clamp(frames, 32.0, 8192.0));
}
