// The PulseAudio driver's six calls on the main thread; libpulse itself is
// PulseConnection's, the audio thread's work PulseFeed's.

#include "platform/audio/pulse/PulseAudioDriver.h"

#include "platform/audio/PropertyValue.h"
#include "platform/audio/pulse/PulseConnection.h"
#include "platform/audio/pulse/PulseFeed.h"
#include "hal/StreamFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace pulse_driver;

namespace {

using namespace std::chrono_literals;

// A few requests of the server's; normally one is enough.
constexpr auto kFadeDeadline = 100ms;

// The one device this driver offers.
constexpr AudioDeviceID kDefaultOutput = 1;

}  // namespace

struct PulseAudioDriver::Impl {
    Feed feed;
    StreamEvents events;
    PulseConnection pulse{feed, events};  // after what its callbacks use

    bool found = false;
    unsigned sampleRate = 0;
    AudioDeviceIOProc attached = nullptr;  // the one procedure, between add and remove
    bool running = false;                  // between a start and a stop that succeeded

    ~Impl() {
        if (running) stop();
    }

    // Connects, asks the default sink's rate and keeps a corked stream ready.
    OSStatus find() {
        if (found) return kAudioStatusOK;
        if (OSStatus status = pulse.connect()) return status;
        unsigned rate = 0;
        if (OSStatus status = pulse.defaultSinkRate(rate)) return status;
        prepareFeed(feed, engineBlockFrames(rate), rate);
        if (OSStatus status = pulse.openStream(rate)) return status;
        sampleRate = rate;
        found = true;
        return kAudioStatusOK;
    }

    bool isOurs(AudioDeviceID device) const { return found && device == kDefaultOutput; }

    UInt32 bufferBytes() const { return feed.blocks.blockFrames() * kStereoFloatBytesPerFrame; }

    bool endedOnItsOwn() const { return !events.running.load(std::memory_order_acquire); }

    // Has the audio thread ramp the sound down and hand the ramp over.
    void fadeOut() {
        int playing = kPlaying;
        feed.phase.compare_exchange_strong(playing, kFadeRequested, std::memory_order_acq_rel);
        const auto deadline = std::chrono::steady_clock::now() + kFadeDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            if (feed.phase.load(std::memory_order_acquire) == kFadeDelivered || endedOnItsOwn()) return;
            std::this_thread::sleep_for(1ms);
        }
    }

    // The ramp plays out before the stream is corked and emptied.
    OSStatus stop() {
        if (!endedOnItsOwn()) {
            fadeOut();
            OSStatus status = pulse.drain();
            if (status == kAudioStatusOK) status = pulse.corkAndFlush();
            if (status != kAudioStatusOK && !endedOnItsOwn()) return status;
        }
        pulse.idle();
        events.running.store(false, std::memory_order_release);
        running = false;
        return kAudioStatusOK;
    }
};

PulseAudioDriver::PulseAudioDriver() : impl_(std::make_unique<Impl>()) {}

PulseAudioDriver::~PulseAudioDriver() = default;

OSStatus PulseAudioDriver::getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                               void* outData) {
    if (property != kAudioHardwarePropertyDefaultOutputDevice) return kAudioStatusUnknownProperty;
    // Refused before the server is asked anything.
    if (!propertyFits(sizeof(AudioDeviceID), ioSize, outData)) return kAudioStatusBadPropertySize;
    if (OSStatus status = impl_->find()) return status;
    return copyPropertyValue(kDefaultOutput, ioSize, outData);
}

OSStatus PulseAudioDriver::getDeviceProperty(AudioDeviceID device, UInt32, Boolean isInput,
                                             AudioDevicePropertyID property, UInt32* ioSize,
                                             void* outData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (isInput) return kAudioStatusUnknownProperty;  // an output device only
    if (property == kAudioDevicePropertyBufferSize)
        return copyPropertyValue(impl_->bufferBytes(), ioSize, outData);
    if (property == kAudioDevicePropertyStreamFormat)
        return copyPropertyValue(interleavedFloatStereo(impl_->sampleRate), ioSize, outData);
    return kAudioStatusUnknownProperty;
}

OSStatus PulseAudioDriver::addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || impl_->attached) return kAudioStatusIllegalOperation;  // one procedure per device
    // The stream is gone with its server or its sink: a fresh one, on the default.
    if (OSStatus status = impl_->pulse.ensureStream(impl_->sampleRate)) return status;
    impl_->pulse.attach(proc, clientData, device);
    impl_->attached = proc;
    return kAudioStatusOK;
}

OSStatus PulseAudioDriver::start(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (impl_->running) return kAudioStatusOK;
    if (OSStatus status = impl_->pulse.play()) return status;
    impl_->running = true;
    return kAudioStatusOK;
}

OSStatus PulseAudioDriver::stop(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (!impl_->running) return kAudioStatusOK;
    return impl_->stop();
}

OSStatus PulseAudioDriver::removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (impl_->running) return kAudioStatusIllegalOperation;  // stop it first
    impl_->pulse.detach();  // the corked stream stays for the next start
    impl_->attached = nullptr;
    return kAudioStatusOK;
}

std::uint64_t PulseAudioDriver::underflowCount() const {
    return impl_->feed.underflows.load(std::memory_order_relaxed);
}

std::uint64_t PulseAudioDriver::streamEndCount() const {
    return impl_->events.ends.load(std::memory_order_acquire);
}

PulseAudioDriver::StreamEnd PulseAudioDriver::lastStreamEnd() const {
    return StreamEnd(impl_->events.lastEnd.load(std::memory_order_acquire));
}

float PulseAudioDriver::takePeak(unsigned channel) { return impl_->feed.delivered.take(channel); }

bool PulseAudioDriver::streamRunning() const { return impl_->events.running.load(std::memory_order_acquire); }
