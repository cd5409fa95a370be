#pragma once
// The audio hardware calls the engine is written against. The calls forward
// to whichever AudioDriver is installed (the real sound server, a test device,
// a file writer), so the engine never knows which one it is talking to.

#include <cstdint>

using OSStatus = std::int32_t;
using UInt8 = std::uint8_t;
using UInt32 = std::uint32_t;
using UInt64 = std::uint64_t;
using Float64 = double;
using Boolean = std::uint8_t;

using AudioDeviceID = UInt32;
using AudioHardwarePropertyID = UInt32;
using AudioDevicePropertyID = UInt32;

// Four characters packed into 32 bits, the first in the most significant byte.
constexpr UInt32 fourCharCode(const char (&code)[5]) {
    return (UInt32(UInt8(code[0])) << 24) | (UInt32(UInt8(code[1])) << 16) |
           (UInt32(UInt8(code[2])) << 8) | UInt32(UInt8(code[3]));
}

enum : UInt32 {
    kAudioHardwarePropertyDefaultOutputDevice = fourCharCode("dOut"),
    kAudioDevicePropertyBufferSize = fourCharCode("bsiz"),
    kAudioDevicePropertyStreamFormat = fourCharCode("sfmt"),
    kAudioFormatLinearPCM = fourCharCode("lpcm"),
};
static_assert(kAudioHardwarePropertyDefaultOutputDevice == 0x644F7574u &&
                  kAudioDevicePropertyBufferSize == 0x6273697Au &&
                  kAudioDevicePropertyStreamFormat == 0x73666D74u && kAudioFormatLinearPCM == 0x6C70636Du,
              "a four-character code holds its first character in the most significant byte");

enum : UInt32 {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
};

// Status values of our own drivers; 0 is success, anything else failure.
enum : OSStatus {
    kAudioStatusOK = 0,
    kAudioStatusNotRunning = OSStatus(fourCharCode("stop")),
    kAudioStatusBadDevice = OSStatus(fourCharCode("!dev")),
    kAudioStatusUnknownProperty = OSStatus(fourCharCode("who?")),
    kAudioStatusBadPropertySize = OSStatus(fourCharCode("!siz")),
    kAudioStatusIllegalOperation = OSStatus(fourCharCode("nope")),
    kAudioStatusUnspecified = OSStatus(fourCharCode("what")),
    // The sound system did not answer before the call's deadline.
    kAudioStatusTimedOut = OSStatus(fourCharCode("late")),
    // A call that ran over its deadline is still waiting for the sound system;
    // nothing else can be asked of it until that one returns.
    kAudioStatusBusy = OSStatus(fourCharCode("busy")),
};

struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40, "the stream format is a 40-byte record");

struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1];  // as many as mNumberBuffers says; one is all we ever use
};

struct AudioTimeStamp {
    Float64 mSampleTime;  // frames since the stream started
    UInt64 mHostTime;     // steady-clock nanoseconds
};

using AudioDeviceIOProc = OSStatus (*)(AudioDeviceID inDevice, const AudioTimeStamp* inNow,
                                       const AudioBufferList* inInputData,
                                       const AudioTimeStamp* inInputTime,
                                       AudioBufferList* outOutputData,
                                       const AudioTimeStamp* inOutputTime, void* inClientData);

OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                  void* outPropertyData);
OSStatus AudioDeviceGetProperty(AudioDeviceID inDevice, UInt32 inChannel, Boolean isInput,
                                AudioDevicePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                void* outPropertyData);
OSStatus AudioDeviceAddIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc, void* inClientData);
OSStatus AudioDeviceStart(AudioDeviceID inDevice, AudioDeviceIOProc inProc);
OSStatus AudioDeviceStop(AudioDeviceID inDevice, AudioDeviceIOProc inProc);
OSStatus AudioDeviceRemoveIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc);
