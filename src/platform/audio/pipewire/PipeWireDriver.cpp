// The PipeWire driver's six calls on the main thread. The library calls are
// PipeWireConnection's; the audio thread's work is BlockRenderer's.

#include "platform/audio/pipewire/PipeWireDriver.h"

#include "platform/audio/pipewire/BlockRenderer.h"
#include "platform/audio/pipewire/PipeWireConnection.h"
#include "platform/audio/PropertyValue.h"
#include "hal/StreamFormat.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace pipewire_driver;

namespace {

using namespace std::chrono_literals;

// A few graph cycles; normally two are enough.
constexpr auto kFadeDeadline = 100ms;

// The one device this driver offers.
constexpr AudioDeviceID kDefaultOutput = 1;

}  // namespace

struct PipeWireDriver::Impl {
    BlockRenderer renderer;
    PipeWireConnection connection{renderer};  // after the renderer, which its stream calls

    bool found = false;
    Float64 sampleRate = 0;  // the rate setup was told, kept for every later stream
    UInt32 blockFrames = 0;
    AudioDeviceIOProc attached = nullptr;  // the one procedure, between add and remove
    std::atomic<bool> running{false};      // between a start and a stop that succeeded

    ~Impl() {
        if (running.load()) stop();
        connection.disconnect();
    }

    // Connects, asks the graph's rate and keeps an inactive stream ready.
    OSStatus find() {
        if (found) return kAudioStatusOK;
        if (OSStatus status = connection.connect()) return status;
        const Float64 rate = connection.clockRate();
        renderer.prepare(engineBlockFrames(rate), rate);
        if (OSStatus status = connection.ensureStream(engineBlockFrames(rate), rate)) return status;
        sampleRate = rate;
        blockFrames = engineBlockFrames(rate);
        found = true;
        return kAudioStatusOK;
    }

    bool isOurs(AudioDeviceID device) const { return found && device == kDefaultOutput; }

    OSStatus start() {
        renderer.start();
        if (OSStatus status = connection.activate()) {
            renderer.idle();
            return status;
        }
        running.store(true, std::memory_order_release);
        return kAudioStatusOK;
    }

    // Has the audio thread ramp the sound down and the graph take the ramp.
    void fadeOut() {
        if (!renderer.requestFade()) return;
        const auto deadline = std::chrono::steady_clock::now() + kFadeDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            if (renderer.phase() == kFadeDelivered || connection.endedWhilePlaying()) return;
            std::this_thread::sleep_for(1ms);
        }
    }

    // An ended stream is stopped already.
    OSStatus stop() {
        if (!connection.endedWhilePlaying()) {
            fadeOut();
            OSStatus status = connection.deactivate();
            if (status != kAudioStatusOK && !connection.endedWhilePlaying()) return status;
        }
        renderer.idle();
        running.store(false, std::memory_order_release);
        return kAudioStatusOK;
    }
};

PipeWireDriver::PipeWireDriver() : impl_(std::make_unique<Impl>()) {}

PipeWireDriver::~PipeWireDriver() = default;

OSStatus PipeWireDriver::getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                             void* outData) {
    if (property != kAudioHardwarePropertyDefaultOutputDevice) return kAudioStatusUnknownProperty;
    // Refused before the server is asked anything.
    if (!propertyFits(sizeof(AudioDeviceID), ioSize, outData)) return kAudioStatusBadPropertySize;
    if (OSStatus status = impl_->find()) return status;
    return copyPropertyValue(kDefaultOutput, ioSize, outData);
}

OSStatus PipeWireDriver::getDeviceProperty(AudioDeviceID device, UInt32, Boolean isInput,
                                           AudioDevicePropertyID property, UInt32* ioSize,
                                           void* outData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (isInput) return kAudioStatusUnknownProperty;  // an output device only
    if (property == kAudioDevicePropertyBufferSize)
        return copyPropertyValue(UInt32(impl_->blockFrames * kStereoFloatBytesPerFrame), ioSize, outData);
    if (property == kAudioDevicePropertyStreamFormat)
        return copyPropertyValue(interleavedFloatStereo(impl_->sampleRate), ioSize, outData);
    return kAudioStatusUnknownProperty;
}

OSStatus PipeWireDriver::addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || impl_->attached) return kAudioStatusIllegalOperation;  // one procedure per device
    // The stream is gone with its server or its sink: a fresh one, on the default.
    if (OSStatus status = impl_->connection.ensureStream(impl_->blockFrames, impl_->sampleRate)) return status;
    impl_->renderer.attach(proc, clientData, device);
    impl_->attached = proc;
    return kAudioStatusOK;
}

OSStatus PipeWireDriver::start(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (impl_->running.load(std::memory_order_acquire)) return kAudioStatusOK;
    return impl_->start();
}

OSStatus PipeWireDriver::stop(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (!impl_->running.load(std::memory_order_acquire)) return kAudioStatusOK;
    return impl_->stop();
}

OSStatus PipeWireDriver::removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(impl_->isOurs(device), proc, impl_->attached)) return status;
    if (impl_->running.load(std::memory_order_acquire)) return kAudioStatusIllegalOperation;  // stop it first
    impl_->renderer.detach();  // the inactive stream stays for the next start
    impl_->attached = nullptr;
    return kAudioStatusOK;
}

std::uint64_t PipeWireDriver::streamEndCount() const { return impl_->connection.endings(); }

PipeWireDriver::StreamEnd PipeWireDriver::lastStreamEnd() const { return impl_->connection.lastEnd(); }

PipeWireDriver::ReportedLatency PipeWireDriver::reportedLatency() const {
    return {impl_->connection.reportedDelay(), impl_->connection.reportedCycle()};
}

float PipeWireDriver::takePeak(unsigned channel) { return impl_->renderer.delivered().take(channel); }

bool PipeWireDriver::streamRunning() const {
    return impl_->running.load(std::memory_order_acquire) && !impl_->connection.endedWhilePlaying();
}
