#pragma once
// The one stream layout every driver of ours offers and the engine renders:
// two interleaved 32-bit float channels.

#include "AudioHardware.h"

#include <climits>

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
