#pragma once
// What an implementation of the audio hardware calls provides. One driver is
// installed per process, on the main thread, before the engine's setup; the
// free functions of AudioHardware.h forward to it. Implementations never let
// an exception out: every failure is a nonzero OSStatus.

#include "hal/AudioHardware.h"

class AudioDriver {
public:
    virtual ~AudioDriver() = default;

    virtual OSStatus getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                         void* outData) = 0;
    virtual OSStatus getDeviceProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                       AudioDevicePropertyID property, UInt32* ioSize,
                                       void* outData) = 0;
    virtual OSStatus addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) = 0;
    virtual OSStatus start(AudioDeviceID device, AudioDeviceIOProc proc) = 0;
    virtual OSStatus stop(AudioDeviceID device, AudioDeviceIOProc proc) = 0;
    virtual OSStatus removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) = 0;
};

// For the drivers: what start, stop and removeIOProc answer unless the
// device is the one the driver offers and the procedure the one attached to
// it; kAudioStatusOK when both are.
inline OSStatus checkAttached(bool deviceIsOurs, AudioDeviceIOProc proc, AudioDeviceIOProc attached) {
    if (!deviceIsOurs) return kAudioStatusBadDevice;
    if (!proc || proc != attached) return kAudioStatusIllegalOperation;
    return kAudioStatusOK;
}

// Non-owning; nullptr uninstalls. With no driver every call answers
// kAudioStatusNotRunning.
void AudioHardwareInstallDriver(AudioDriver* driver);
// The driver the calls go to now; nullptr when none is installed.
AudioDriver* AudioHardwareInstalledDriver();
