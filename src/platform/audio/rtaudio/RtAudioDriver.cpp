// The RtAudio driver's own part: the audio callback, and the driver calls
// on the main thread, each of which runs its sound system call on the
// control thread under a deadline. The library itself is RtAudioSystem's.

#include "platform/audio/rtaudio/RtAudioDriver.h"

#include "platform/audio/AudioThreadMode.h"
#include "platform/audio/DeadlineWorker.h"
#include "platform/audio/PropertyValue.h"
#include "platform/audio/rtaudio/RtAudioSystem.h"
#include "platform/audio/StopFade.h"
#include "hal/StreamFormat.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace rtaudio_driver;

namespace {

using namespace std::chrono_literals;

// How long the main thread waits for each kind of call into the sound system.
constexpr auto kFindDeadline = 3000ms;   // probing up to three systems and opening once
constexpr auto kOpenDeadline = 2000ms;
constexpr auto kStartDeadline = 1000ms;
constexpr auto kEndDeadline = 400ms;     // stop and close: a stop answers within a second
constexpr auto kFadeDeadline = 100ms;    // a few buffers; normally two are enough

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
// buffer and notes its peaks as the library gets it.
AfterBuffer rtaudio_driver::renderBuffer(Stream& stream, float* samples, unsigned frames, bool underflowed) noexcept {
    audio_thread::flushDenormals();  // RtAudio owns the thread: set it on every buffer, cheaply
    if (underflowed) stream.underflows.fetch_add(1, std::memory_order_relaxed);
    if (stream.broken.load(std::memory_order_acquire)) {
        silence(samples, frames);
        return AfterBuffer::Abort;  // a broken stream would fail every write at once, in a busy loop
    }
    switch (stream.ending.load(std::memory_order_acquire)) {
    case kPlaying:
        render(stream, samples, frames);
        break;
    case kFadeRequested:
        render(stream, samples, frames);
        applyStopFade(samples, frames, kStereoChannels, stream.fadeFrames, stream.fadedFrames);
        stream.fadedFrames += std::min<UInt32>(frames, stream.fadeFrames - stream.fadedFrames);
        if (stream.fadedFrames >= stream.fadeFrames)
            stream.ending.store(kFadeRendered, std::memory_order_release);
        break;
    case kFadeRendered:
        // Called again: the library has taken the end of the ramp.
        silence(samples, frames);
        stream.ending.store(kFadeDelivered, std::memory_order_release);
        break;
    default:
        silence(samples, frames);
    }
    stream.delivered.note(samples, frames);
    return AfterBuffer::Continue;
}

// ---------------------------------------------------------------------------
// The main thread's side.

struct RtAudioDriver::Impl {
    DeadlineWorker control{raiseToRealtimePriority};  // first: outlives what a call may still use
    std::shared_ptr<RtAudioSystem> sound = std::make_shared<RtAudioSystem>();

    bool found = false;
    AudioDeviceID device = 0;  // setup's device index + 1, never 0: the default output, whichever it is
    Choice choice;
    AudioDeviceIOProc attached = nullptr;  // the one procedure, between add and remove
    bool running = false;

    ~Impl() {
        if (running) stop();
        if (attached) close();
        call(&RtAudioSystem::release, kEndDeadline);  // on the thread that used it, if it is free
    }

    // Runs one sound system operation on the control thread.
    OSStatus call(OSStatus (RtAudioSystem::*operation)(), std::chrono::milliseconds deadline) {
        return control.run([sound = sound, operation] { return ((*sound).*operation)(); }, deadline);
    }

    OSStatus find() {
        if (found) return kAudioStatusOK;
        if (OSStatus status = call(&RtAudioSystem::findDefaultOutput, kFindDeadline)) return status;
        choice = sound->choice();
        device = choice.index + 1;
        found = true;
        return kAudioStatusOK;
    }

    bool isOurs(AudioDeviceID inDevice) const { return found && inDevice == device; }

    AudioStreamBasicDescription format() const { return interleavedFloatStereo(choice.sampleRate); }

    UInt32 bufferBytes() const { return choice.frames * kStereoFloatBytesPerFrame; }

    OSStatus open(AudioDeviceIOProc proc, void* clientData) {
        Stream& stream = sound->stream();
        stream.proc = proc;
        stream.clientData = clientData;
        stream.device = device;
        stream.fadeFrames = stopFadeFrames(choice.sampleRate);
        return call(&RtAudioSystem::openStream, kOpenDeadline);
    }

    OSStatus start() {
        Stream& stream = sound->stream();
        stream.fadedFrames = 0;
        stream.sampleTime = 0;
        stream.ending.store(kPlaying, std::memory_order_release);
        return call(&RtAudioSystem::startStream, kStartDeadline);
    }

    // Has the audio thread ramp the sound down and hand the ramp to the
    // library, so that the stream ends in silence rather than mid-wave.
    void fadeOut() {
        Stream& stream = sound->stream();
        int playing = kPlaying;
        // Asked before by a stop that then failed: the ramp is done or never comes.
        if (!stream.ending.compare_exchange_strong(playing, kFadeRequested)) return;
        const auto deadline = std::chrono::steady_clock::now() + kFadeDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            if (stream.ending.load(std::memory_order_acquire) == kFadeDelivered) return;
            if (stream.broken.load(std::memory_order_acquire)) return;
            std::this_thread::sleep_for(1ms);
        }
    }

    OSStatus stop() {
        fadeOut();
        const OSStatus status = call(&RtAudioSystem::stopStream, kEndDeadline);
        if (status == kAudioStatusOK) running = false;
        return status;
    }

    OSStatus close() {
        const OSStatus status = call(&RtAudioSystem::closeStream, kEndDeadline);
        if (status == kAudioStatusOK) attached = nullptr;
        return status;
    }
};

RtAudioDriver::RtAudioDriver() : impl_(std::make_unique<Impl>()) {}

RtAudioDriver::~RtAudioDriver() = default;

OSStatus RtAudioDriver::getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                            void* outData) {
    if (property != kAudioHardwarePropertyDefaultOutputDevice) return kAudioStatusUnknownProperty;
    // Refused before the sound system is asked anything.
    if (!propertyFits(sizeof(AudioDeviceID), ioSize, outData)) return kAudioStatusBadPropertySize;
    if (OSStatus status = impl_->find()) return status;
    return copyPropertyValue(impl_->device, ioSize, outData);
}

OSStatus RtAudioDriver::getDeviceProperty(AudioDeviceID device, UInt32, Boolean isInput,
                                          AudioDevicePropertyID property, UInt32* ioSize,
                                          void* outData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (isInput) return kAudioStatusUnknownProperty;  // an output device only
    if (property == kAudioDevicePropertyBufferSize)
        return copyPropertyValue(impl_->bufferBytes(), ioSize, outData);
    if (property == kAudioDevicePropertyStreamFormat)
        return copyPropertyValue(impl_->format(), ioSize, outData);
    return kAudioStatusUnknownProperty;
}

OSStatus RtAudioDriver::addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || impl_->attached) return kAudioStatusIllegalOperation;  // one procedure per device
    if (OSStatus status = impl_->open(proc, clientData)) return status;
    impl_->attached = proc;
    return kAudioStatusOK;
}

OSStatus RtAudioDriver::start(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (impl_->running) return kAudioStatusOK;
    if (OSStatus status = impl_->start()) return status;
    impl_->running = true;
    return kAudioStatusOK;
}

OSStatus RtAudioDriver::stop(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (!impl_->running) return kAudioStatusOK;
    return impl_->stop();
}

OSStatus RtAudioDriver::removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (impl_->running) return kAudioStatusIllegalOperation;  // stop it first
    return impl_->close();
}

std::uint64_t RtAudioDriver::underflowCount() const {
    return impl_->sound->stream().underflows.load(std::memory_order_relaxed);
}

std::uint64_t RtAudioDriver::streamFailureCount() const {
    return impl_->sound->stream().failures.load(std::memory_order_relaxed);
}

float RtAudioDriver::takePeak(unsigned channel) { return impl_->sound->stream().delivered.take(channel); }

bool RtAudioDriver::streamRunning() const {
    return impl_->running && !impl_->sound->stream().broken.load(std::memory_order_acquire);
}
