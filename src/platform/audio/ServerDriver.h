#pragma once
// The shape every driver that plays to a sound server shares: the six audio
// hardware calls, their guards and property answers, and the stop ramp's
// wait, written once over a small backend per server (PulseAudio, PipeWire,
// RtAudio) that makes the library calls.
//
// One device, the server's default output, found at the first query: the
// backend opens the server and answers the rate and block the engine is
// told. One procedure at a time is attached to it; a start activates the
// stream, a stop has the audio thread ramp the sound down (StreamPhase.h),
// waits until the server has taken the ramp or a deadline passes, then
// deactivates the stream. A stream that ended on its own (the server or its
// device went away) is stopped already.

#include "hal/AudioHardware.h"
#include "platform/audio/SoundDriver.h"
#include "platform/audio/StreamPhase.h"
#include "platform/audio/StreamReport.h"

#include <atomic>
#include <cstdint>
#include <memory>

// What a backend's open answers: the device the driver offers and the
// stream the engine renders for it.
struct ServerStream {
    AudioDeviceID device = 0;
    Float64 sampleRate = 0;
    UInt32 blockFrames = 0;
};

// The library calls of one sound server, on the main thread unless a member
// says otherwise. Each answers a status and throws nothing; each call that
// waits for the server waits at most a deadline of its own.
class ServerBackend {
public:
    virtual ~ServerBackend() = default;

    // Reaches the server and learns its default output; once, at the first query.
    virtual OSStatus open(ServerStream& stream) = 0;
    // A stream ready to play proc on the device (afresh when the last one
    // ended); with no procedure attached before.
    virtual OSStatus attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) = 0;
    // Lets go of the procedure, while the stream is stopped.
    virtual OSStatus detach() = 0;
    // The stream plays, from the phase's start request on.
    virtual OSStatus activate() = 0;
    // After the ramp: the stream stops playing.
    virtual OSStatus deactivate() = 0;

    // Any thread: whether the stream activated last has ended on its own
    // (asked only between an activation and its stop); how many streams did
    // so while they played, and why the last one did.
    virtual bool ended() const = 0;
    virtual std::uint64_t endCount() const = 0;
    virtual StreamEnd lastEnd() const = 0;

    // A long buffer (or the usual one) for the stream, now and for later
    // streams. A server without the choice keeps its buffer.
    virtual OSStatus preferLongBuffer(bool) { return kAudioStatusOK; }
    // The buffer the server granted the stream, in frames; 0 when unknown.
    virtual UInt32 grantedFrames() { return 0; }
    // Asks the audio thread for the stop ramp (false when there is no sound
    // to ramp). A backend with a long queue at the server empties it here,
    // so that the ramp plays at once rather than after the queue.
    virtual bool requestFade() { return phase().requestFade(); }

    // What the audio thread shares with the driver.
    virtual StreamPhase& phase() = 0;
    virtual DeliveredPeaks& delivered() = 0;
};

class ServerDriver : public SoundDriver {
public:
    explicit ServerDriver(std::unique_ptr<ServerBackend> backend);
    ~ServerDriver() override;
    ServerDriver(const ServerDriver&) = delete;
    ServerDriver& operator=(const ServerDriver&) = delete;

    OSStatus getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                 void* outData) override;
    OSStatus getDeviceProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                               AudioDevicePropertyID property, UInt32* ioSize,
                               void* outData) override;
    OSStatus addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) override;
    OSStatus start(AudioDeviceID device, AudioDeviceIOProc proc) override;
    OSStatus stop(AudioDeviceID device, AudioDeviceIOProc proc) override;
    OSStatus removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) override;

    OSStatus preferLongBuffer(bool longBuffer) override;
    // The backend's answer, else the block the stream was opened with.
    UInt32 grantedBufferFrames() const override;

    float takePeak(unsigned channel) override;
    // True from a successful start to its stop (one that failed too: the
    // sound is over either way), false as soon as the stream ends on its
    // own. Any thread.
    bool streamRunning() const override;
    std::uint64_t streamEndCount() const override;
    StreamEnd lastStreamEnd() const override;

protected:
    ServerBackend& backend() const { return *backend_; }

private:
    OSStatus find();
    bool isOurs(AudioDeviceID device) const { return found_ && device == stream_.device; }
    void fadeOut();
    OSStatus stopPlaying();

    std::unique_ptr<ServerBackend> backend_;
    bool found_ = false;
    ServerStream stream_;
    AudioDeviceIOProc attached_ = nullptr;  // the one procedure, between add and remove
    std::atomic<bool> running_{false};     // between a start and a stop that succeeded
};
