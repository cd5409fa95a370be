#pragma once
// A sound driver with no sound system behind it: every call answers "not
// running". Suites derive what they watch from it.

#include "platform/audio/SoundDriver.h"

class SilentDriver : public SoundDriver {
public:
    OSStatus getHardwareProperty(AudioHardwarePropertyID, UInt32*, void*) override { return kAudioStatusNotRunning; }
    OSStatus getDeviceProperty(AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID, UInt32*, void*) override {
        return kAudioStatusNotRunning;
    }
    OSStatus addIOProc(AudioDeviceID, AudioDeviceIOProc, void*) override { return kAudioStatusNotRunning; }
    OSStatus start(AudioDeviceID, AudioDeviceIOProc) override { return kAudioStatusNotRunning; }
    OSStatus stop(AudioDeviceID, AudioDeviceIOProc) override { return kAudioStatusNotRunning; }
    OSStatus removeIOProc(AudioDeviceID, AudioDeviceIOProc) override { return kAudioStatusNotRunning; }
    float takePeak(unsigned) override { return 0.0f; }
    bool streamRunning() const override { return false; }
};
