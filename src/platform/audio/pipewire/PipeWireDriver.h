#pragma once
// The audio hardware calls on a PipeWire server, natively: one playback
// stream to the default sink, following the default when the user changes
// it. The one device this driver offers is "the default output", whichever
// sink that is at the time.
//
// The stream is two interleaved 32-bit float channels at the graph's clock
// rate. The engine's procedure is always handed buffers of about 10.7 ms
// (512 frames at 48 kHz), the size setup reads, whatever the graph's quantum;
// the stream asks the graph for that latency. addIOProc connects the stream
// inactive, so start only activates it and sound begins at the sink's next
// cycle. Stopping fades to silence before the stream goes inactive. Every
// call waits for the server at most a deadline, so a server that dies or
// hangs costs a failed call, never a hung caller. The driver and its
// library print nothing.
//
// Usage: `PipeWireDriver driver; AudioHardwareInstallDriver(&driver);` on the
// main thread before the engine's setup. Construction never touches the
// server and cannot fail; without one the first query answers
// kAudioStatusNotRunning.

#include "AudioDriver.h"
#include "OutputLevels.h"

#include <cstdint>
#include <memory>

class PipeWireDriver : public AudioDriver, public OutputLevels {
public:
    PipeWireDriver();
    ~PipeWireDriver() override;
    PipeWireDriver(const PipeWireDriver&) = delete;
    PipeWireDriver& operator=(const PipeWireDriver&) = delete;

    OSStatus getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                 void* outData) override;
    OSStatus getDeviceProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                               AudioDevicePropertyID property, UInt32* ioSize,
                               void* outData) override;
    OSStatus addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) override;
    OSStatus start(AudioDeviceID device, AudioDeviceIOProc proc) override;
    OSStatus stop(AudioDeviceID device, AudioDeviceIOProc proc) override;
    OSStatus removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) override;

    float takePeak(unsigned channel) override;
    // False as soon as a running stream has ended on its own, before any stop.
    bool streamRunning() const override;

    // Why the last stream that ended on its own did; a window polls it with
    // streamRunning() to say so. Any thread.
    enum class StreamEnd { kNone, kServerWentAway, kDeviceWentAway };
    StreamEnd lastStreamEnd() const;
    // Streams that ended on their own (server or device gone) since construction.
    std::uint64_t streamsEndedOnTheirOwn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
