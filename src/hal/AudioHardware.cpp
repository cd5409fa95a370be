/*
 * Passes each free audio call, arguments unchanged, to the one installed driver and hands its
 * status back. The driver pointer is the only state here and has no lock or atomic, which is why
 * it must be set before the engine's calls begin. The driver has to outlive its installation.
 */
#include "hal/AudioDriver.h"

namespace {
// Written on the main thread before any call; the render thread never reads it.
AudioDriver* installedDriver = nullptr;
}  // namespace

// Swaps the pointer only: the previous driver is neither stopped nor deleted.
void AudioHardwareInstallDriver(AudioDriver* driver) { installedDriver = driver; }
AudioDriver* AudioHardwareInstalledDriver() { return installedDriver; }

OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                  void* outPropertyData) {
    if (!installedDriver) return kAudioStatusNotRunning;
    return installedDriver->getHardwareProperty(inPropertyID, ioPropertyDataSize, outPropertyData);
}

OSStatus AudioDeviceGetProperty(AudioDeviceID inDevice, UInt32 inChannel, Boolean isInput,
                                AudioDevicePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                void* outPropertyData) {
    if (!installedDriver) return kAudioStatusNotRunning;
    return installedDriver->getDeviceProperty(inDevice, inChannel, isInput, inPropertyID,
                                              ioPropertyDataSize, outPropertyData);
}

// The procedure is attached to the driver installed at this moment. Start, stop and remove look
// the driver up again, so it must stay installed until the procedure is removed.
OSStatus AudioDeviceAddIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc, void* inClientData) {
    if (!installedDriver) return kAudioStatusNotRunning;
    return installedDriver->addIOProc(inDevice, inProc, inClientData);
}

OSStatus AudioDeviceStart(AudioDeviceID inDevice, AudioDeviceIOProc inProc) {
    if (!installedDriver) return kAudioStatusNotRunning;
    return installedDriver->start(inDevice, inProc);
}

OSStatus AudioDeviceStop(AudioDeviceID inDevice, AudioDeviceIOProc inProc) {
    if (!installedDriver) return kAudioStatusNotRunning;
    return installedDriver->stop(inDevice, inProc);
}

OSStatus AudioDeviceRemoveIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc) {
    if (!installedDriver) return kAudioStatusNotRunning;
    return installedDriver->removeIOProc(inDevice, inProc);
}
