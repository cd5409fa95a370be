// The RtAudio driver's own part: the audio callback, and the backend whose
// every sound system call runs on the control thread under a deadline. The
// library itself is RtAudioSystem's; the driver calls are ServerDriver's.

#include "platform/audio/rtaudio/RtAudioDriver.h"

#include "platform/audio/AudioThreadMode.h"
#include "platform/audio/DeadlineWorker.h"
#include "platform/audio/rtaudio/RtAudioSystem.h"
#include "hal/StreamFormat.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstring>
#include <memory>

using namespace rtaudio_driver;

namespace {

using namespace std::chrono_literals;

// How long the main thread waits for each kind of call into the sound system.
constexpr auto kFindDeadline = 3000ms;   // probing up to three systems and opening once
constexpr auto kOpenDeadline = 2000ms;
constexpr auto kStartDeadline = 1000ms;
constexpr auto kEndDeadline = 400ms;     // stop and close: a stop answers within a second

// Realtime priority of the control thread and so of the audio thread it
// creates: above every ordinary thread, below PulseAudio's own default of 5.
constexpr int kRealtimePriority = 4;

// RtAudio creates the audio thread from the control thread and leaves the
// scheduling to be inherited, so a realtime control thread gives a realtime
// audio thread. Without the right to realtime scheduling nothing changes.
void raiseToRealtimePriority() {
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

void silence(float* samples, unsigned frames) {
    std::memset(samples, 0, std::size_t(frames) * kStereoFloatBytesPerFrame);
}

void render(Stream& stream, float* samples, unsigned frames) {
    if (!stream.proc) return silence(samples, frames);
    AudioBufferList list{1, {{kStereoChannels, frames * kStereoFloatBytesPerFrame, samples}}};
    const AudioTimeStamp now{stream.sampleTime, 0};
    stream.proc(stream.device, &now, nullptr, nullptr, &list, &now, stream.clientData);
    stream.sampleTime += frames;
}

}  // namespace

// The audio thread: renders each buffer in place in the library's output
// buffer (the library asks for the engine's block, no other) and notes its
// peaks as the library gets it.
AfterBuffer rtaudio_driver::renderBuffer(Stream& stream, float* samples, unsigned frames, bool underflowed) noexcept {
    audio_thread::flushDenormals();  // RtAudio owns the thread: set it on every buffer, cheaply
    if (underflowed) stream.underflows.fetch_add(1, std::memory_order_relaxed);
    if (stream.broken.load(std::memory_order_acquire)) {
        silence(samples, frames);
        return AfterBuffer::Abort;  // a broken stream would fail every write at once, in a busy loop
    }
    StreamPhase& phase = stream.phase;
    switch (phase.now()) {
    case Phase::kStartRequested:
        stream.ramp.restart();
        stream.sampleTime = 0;
        if (phase.advance(Phase::kStartRequested, Phase::kPlaying))
            render(stream, samples, frames);
        else
            silence(samples, frames);
        break;
    case Phase::kPlaying:
        render(stream, samples, frames);
        break;
    case Phase::kFadeRequested:
        render(stream, samples, frames);
        if (stream.ramp.apply(samples, frames)) phase.advance(Phase::kFadeRequested, Phase::kFadeRendered);
        break;
    case Phase::kFadeRendered:
        // Called again: the library has taken the end of the ramp.
        silence(samples, frames);
        phase.advance(Phase::kFadeRendered, Phase::kFadeDelivered);
        break;
    default:
        silence(samples, frames);
    }
    stream.delivered.note(samples, frames);
    return AfterBuffer::Continue;
}

namespace rtaudio_driver {

// Each call runs one sound system operation on the control thread.
class RtAudioBackend final : public ServerBackend {
public:
    ~RtAudioBackend() override { call(&RtAudioSystem::release, kEndDeadline); }  // on the thread that used it

    OSStatus open(ServerStream& opened) override {
        if (OSStatus status = call(&RtAudioSystem::findDefaultOutput, kFindDeadline)) return status;
        choice_ = sound_->choice();
        // Setup's device index + 1, never 0: the default output, whichever it is.
        opened = {choice_.index + 1, Float64(choice_.sampleRate), choice_.frames};
        return kAudioStatusOK;
    }

    OSStatus attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) override {
        Stream& stream = sound_->stream();
        stream.proc = proc;
        stream.clientData = clientData;
        stream.device = device;
        stream.ramp.prepare(choice_.sampleRate);
        return call(&RtAudioSystem::openStream, kOpenDeadline);
    }

    OSStatus detach() override { return call(&RtAudioSystem::closeStream, kEndDeadline); }
    OSStatus activate() override { return call(&RtAudioSystem::startStream, kStartDeadline); }
    OSStatus deactivate() override { return call(&RtAudioSystem::stopStream, kEndDeadline); }

    bool ended() const override { return stream().broken.load(std::memory_order_acquire); }
    // Every broken stream counts as the server gone: the library says no more.
    std::uint64_t endCount() const override { return failures(); }
    StreamEnd lastEnd() const override { return failures() ? StreamEnd::kServerWentAway : StreamEnd::kNone; }
    StreamPhase& phase() override { return sound_->stream().phase; }
    DeliveredPeaks& delivered() override { return sound_->stream().delivered; }

    std::uint64_t underflows() const { return stream().underflows.load(std::memory_order_relaxed); }
    std::uint64_t failures() const { return stream().failures.load(std::memory_order_relaxed); }

private:
    OSStatus call(OSStatus (RtAudioSystem::*operation)(), std::chrono::milliseconds deadline) {
        return control_.run([sound = sound_, operation] { return ((*sound).*operation)(); }, deadline);
    }
    const Stream& stream() const { return sound_->stream(); }

    DeadlineWorker control_{raiseToRealtimePriority};  // first: outlives what a call may still use
    std::shared_ptr<RtAudioSystem> sound_ = std::make_shared<RtAudioSystem>();
    Choice choice_;
};

}  // namespace rtaudio_driver

RtAudioDriver::RtAudioDriver() : ServerDriver(std::make_unique<RtAudioBackend>()) {}

std::uint64_t RtAudioDriver::underflowCount() const {
    return static_cast<const RtAudioBackend&>(backend()).underflows();
}

std::uint64_t RtAudioDriver::streamFailureCount() const {
    return static_cast<const RtAudioBackend&>(backend()).failures();
}
