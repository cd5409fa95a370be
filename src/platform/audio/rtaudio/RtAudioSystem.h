#pragma once
// Private to the RtAudio driver: the sound system's side of it, and the
// stream record it shares with the audio callback. RtAudio itself stays in
// RtAudioSystem.cpp; nothing here needs its header.

#include "hal/AudioHardware.h"
#include "platform/audio/StopFade.h"
#include "platform/audio/StreamPhase.h"
#include "platform/audio/StreamReport.h"

#include <atomic>
#include <cstdint>
#include <memory>

class RtAudio;

// Named apart, so that another driver's stream record cannot clash with this one.
namespace rtaudio_driver {

// What the audio callback shares with the rest of the driver.
struct Stream {
    // Set by the main thread before the stream opens, constant while it is open.
    AudioDeviceIOProc proc = nullptr;
    void* clientData = nullptr;
    AudioDeviceID device = 0;
    // The audio thread's own while the stream runs; restarted by a start request.
    StopRamp ramp;
    Float64 sampleTime = 0;

    StreamPhase phase;
    std::atomic<bool> broken{false};  // the library reported the stream failing
    std::atomic<std::uint64_t> underflows{0};
    std::atomic<std::uint64_t> failures{0};
    DeliveredPeaks delivered;
};

// What the audio callback asks of the library after a buffer.
enum class AfterBuffer { Continue, Abort };

// The audio callback (RtAudioDriver.cpp): fills frames interleaved stereo
// frames at samples in place. It allocates, locks and prints nothing.
AfterBuffer renderBuffer(Stream& stream, float* samples, unsigned frames, bool underflowed) noexcept;

// The stream the driver settled on at setup, and the device of its last open.
struct Choice {
    unsigned index = 0;  // the library's default output at the last open
    unsigned sampleRate = 0;
    unsigned frames = 0;
};

// The sound system as the control thread sees it: every call runs there, one
// at a time, and answers a status; no exception leaves one. Only the stream
// record is shared with the audio thread.
class RtAudioSystem {
public:
    RtAudioSystem();
    ~RtAudioSystem();
    RtAudioSystem(const RtAudioSystem&) = delete;
    RtAudioSystem& operator=(const RtAudioSystem&) = delete;

    // The default output of the first sound system that has one and opens;
    // on success choice() holds its rate and buffer.
    OSStatus findDefaultOutput();
    // Opens on that system's default output of the moment, whichever it is.
    OSStatus openStream();
    OSStatus startStream();
    // Lets what was queued play out (it ends in the stop ramp's silence).
    OSStatus stopStream();
    OSStatus closeStream();
    // Lets go of the library, on the thread that used it.
    OSStatus release();

    const Choice& choice() const { return choice_; }
    Stream& stream() { return stream_; }
    const Stream& stream() const { return stream_; }

private:
    void openOutput(RtAudio& on, unsigned index, unsigned sampleRate, unsigned& frames);
    OSStatus tryOutput(std::unique_ptr<RtAudio> candidate);

    std::unique_ptr<RtAudio> audio_;
    Choice choice_;
    Stream stream_;
};

}  // namespace rtaudio_driver
