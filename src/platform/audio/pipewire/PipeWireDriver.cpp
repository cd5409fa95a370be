// The PipeWire driver's six calls on the main thread. The library calls are
// PipeWireConnection's; the audio thread's work is BlockRenderer's.

#include "PipeWireDriver.h"

#include "BlockRenderer.h"
#include "PipeWireConnection.h"
#include "PropertyValue.h"
#include "StreamFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace pipewire_driver;

namespace {

using namespace std::chrono_literals;

// How long the main thread waits for the server in each kind of call.
constexpr auto kConnectDeadline = 2000ms;
constexpr auto kOpenDeadline = 2000ms;
constexpr auto kStartDeadline = 1000ms;
constexpr auto kStopDeadline = 400ms;
constexpr auto kFadeDeadline = 100ms;  // a few cycles; normally two are enough

// "The default output": one device, whichever sink is the default.
constexpr AudioDeviceID kDefaultOutput = 1;

// About 10.7 ms a buffer at any rate: 512 frames at 48 kHz, a multiple of 32,
// as the other real driver hands the engine.
UInt32 framesPerBuffer(Float64 sampleRate) {
    const double frames = std::round(sampleRate * (512.0 / 48000.0) / 32.0) * 32.0;
    return UInt32(std::clamp(frames, 32.0, double(BlockRenderer::kMaxRequestFrames)));
}

}  // namespace

struct PipeWireDriver::Impl {
    BlockRenderer renderer;
    PipeWireConnection connection{renderer};  // after the renderer, which its stream calls

    bool found = false;
    Float64 sampleRate = 48000;  // the clock rate setup was told, kept across reconnects
    UInt32 frames = 0;
    AudioDeviceIOProc attached = nullptr;
    bool running = false;

    ~Impl() {
        if (running) stop();
        connection.disconnect();
    }

    OSStatus find() {
        if (found) return kAudioStatusOK;
        if (OSStatus status = connection.connect(kConnectDeadline)) return status;
        sampleRate = connection.clockRate();
        frames = framesPerBuffer(sampleRate);
        found = true;
        return kAudioStatusOK;
    }

    bool isOurs(AudioDeviceID device) const { return found && device == kDefaultOutput; }

    OSStatus open(AudioDeviceIOProc proc, void* clientData) {
        // After a loss the server may be a new one: connect afresh.
        if (OSStatus status = connection.connect(kConnectDeadline)) return status;
        renderer.prepare(proc, clientData, kDefaultOutput, frames, sampleRate);
        return connection.openStream(frames, sampleRate, kOpenDeadline);
    }

    OSStatus start() {
        renderer.restart();
        return connection.setActive(true, kStartDeadline);
    }

    // The audio thread ramps the sound down and hands the ramp to the
    // server, so that the stream ends in silence rather than mid-wave.
    void fadeOut() {
        if (!renderer.requestFade()) return;  // asked before by a stop that then failed
        const auto deadline = std::chrono::steady_clock::now() + kFadeDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            if (renderer.ending() == kFadeDelivered || connection.streamEnded()) return;
            std::this_thread::sleep_for(1ms);
        }
    }

    OSStatus stop() {
        OSStatus status = kAudioStatusOK;
        if (!connection.streamEnded()) {  // an ended stream is stopped already
            fadeOut();
            status = connection.setActive(false, kStopDeadline);
        }
        if (status == kAudioStatusOK) running = false;
        return status;
    }

    void close() {
        connection.closeStream();
        attached = nullptr;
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
        return copyPropertyValue(UInt32(impl_->frames * kStereoFloatBytesPerFrame), ioSize, outData);
    if (property == kAudioDevicePropertyStreamFormat)
        return copyPropertyValue(interleavedFloatStereo(impl_->sampleRate), ioSize, outData);
    return kAudioStatusUnknownProperty;
}

OSStatus PipeWireDriver::addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || impl_->attached) return kAudioStatusIllegalOperation;  // one procedure per device
    if (OSStatus status = impl_->open(proc, clientData)) return status;
    impl_->attached = proc;
    return kAudioStatusOK;
}

OSStatus PipeWireDriver::start(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || proc != impl_->attached) return kAudioStatusIllegalOperation;
    if (impl_->running) return kAudioStatusOK;
    if (OSStatus status = impl_->start()) return status;
    impl_->running = true;
    return kAudioStatusOK;
}

OSStatus PipeWireDriver::stop(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || proc != impl_->attached) return kAudioStatusIllegalOperation;
    if (!impl_->running) return kAudioStatusOK;
    return impl_->stop();
}

OSStatus PipeWireDriver::removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || proc != impl_->attached) return kAudioStatusIllegalOperation;
    if (impl_->running) return kAudioStatusIllegalOperation;  // stop it first
    impl_->close();
    return kAudioStatusOK;
}

float PipeWireDriver::takePeak(unsigned channel) { return impl_->renderer.delivered().take(channel); }

bool PipeWireDriver::streamRunning() const { return impl_->running && !impl_->connection.streamEnded(); }

PipeWireDriver::StreamEnd PipeWireDriver::lastStreamEnd() const {
    switch (impl_->connection.lastEnd()) {
    case pipewire_driver::StreamEnd::kServerWentAway: return StreamEnd::kServerWentAway;
    case pipewire_driver::StreamEnd::kDeviceWentAway: return StreamEnd::kDeviceWentAway;
    default: return StreamEnd::kNone;
    }
}

std::uint64_t PipeWireDriver::streamsEndedOnTheirOwn() const { return impl_->connection.endings(); }
