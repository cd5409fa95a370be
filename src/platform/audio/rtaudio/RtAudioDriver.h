#pragma once
// The audio hardware calls on the machine's real sound system, through
// RtAudio: PulseAudio (or PipeWire's PulseAudio service) when a server
// answers, else a running JACK server, else ALSA. The first of these that
// has a default output is the one system used; its default output is the
// one device this driver offers, taken afresh at every open (addIOProc), so
// the next start plays wherever the default is by then, and a stream that
// broke (the server went away, its device did) costs nothing but itself.
//
// The stream is two interleaved 32-bit float channels at the device's own
// sample rate, in buffers of about 10.7 ms (512 frames at 48 kHz), with at
// most two buffers queued at the server. Stopping fades the last buffer to
// silence before the stream ends. Every call into the sound system runs on a
// control thread of the driver's own and is waited for with a deadline, so a
// server that dies or hangs costs a failed call, never a hung caller.
//
// Usage: `RtAudioDriver driver; AudioHardwareInstallDriver(&driver);` on the
// main thread before the engine's setup. Construction never touches the
// sound system and cannot fail; without a reachable server the first query
// answers kAudioStatusNotRunning.
//
// The peaks of every buffer handed to the sound system, as the listener gets
// them, are kept for a level meter (StreamReport).

#include "platform/audio/SoundDriver.h"

#include <cstdint>
#include <memory>

class RtAudioDriver : public SoundDriver {
public:
    RtAudioDriver();
    ~RtAudioDriver() override;
    RtAudioDriver(const RtAudioDriver&) = delete;
    RtAudioDriver& operator=(const RtAudioDriver&) = delete;

    OSStatus getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                 void* outData) override;
    OSStatus getDeviceProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                               AudioDevicePropertyID property, UInt32* ioSize,
                               void* outData) override;
    OSStatus addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) override;
    OSStatus start(AudioDeviceID device, AudioDeviceIOProc proc) override;
    OSStatus stop(AudioDeviceID device, AudioDeviceIOProc proc) override;
    OSStatus removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) override;

    // Buffers the library flagged as late at the device (an underflow: the
    // listener heard a gap) since construction.
    std::uint64_t underflowCount() const;
    // Streams that the library reported broken while they played (the server
    // went away, a write failed); each such stream ends by itself.
    std::uint64_t streamFailureCount() const;
    // Every broken stream counts as the server gone: the library says no more.
    std::uint64_t streamEndCount() const override { return streamFailureCount(); }
    StreamEnd lastStreamEnd() const override {
        return streamFailureCount() ? StreamEnd::kServerWentAway : StreamEnd::kNone;
    }

    float takePeak(unsigned channel) override;
    // True from a successful start to its stop, false as soon as the library
    // reports the stream broken.
    bool streamRunning() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
