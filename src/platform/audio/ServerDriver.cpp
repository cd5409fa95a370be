/*
 * Turns the audio hardware calls into an ordered sequence of backend calls: open, attach,
 * activate, deactivate, detach. The default-device query must succeed first, because only it opens
 * the backend and records the device that the other calls check against. found_, attached_ and
 * running_ hold how far the sequence has come, and each is set only after the backend call behind
 * it succeeded. Stop and destruction share one path through the stop ramp, while the level and
 * stream-end queries read what the backend keeps.
 */
#include "platform/audio/ServerDriver.h"

#include "hal/AudioDriver.h"
#include "hal/StreamFormat.h"
#include "platform/audio/PropertyValue.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// A few of the server's buffers; normally two are enough.
constexpr auto kFadeDeadline = 100ms;

}  // namespace

ServerDriver::ServerDriver(std::unique_ptr<ServerBackend> backend) : backend_(std::move(backend)) {}

// The stream is stopped before the procedure is let go, since detach is meant for a stopped
// stream.
ServerDriver::~ServerDriver() {
    if (running_.load()) stopPlaying();
    if (attached_) backend_->detach();
}

OSStatus ServerDriver::find() {
    if (found_) return kAudioStatusOK;
    // Opening into a local leaves stream_ and found_ untouched on failure, so the next query tries
    // the server again.
    ServerStream opened;
    if (OSStatus status = backend_->open(opened)) return status;
    stream_ = opened;
    found_ = true;
    return kAudioStatusOK;
}

// Has the audio thread ramp the sound down and the server take the ramp, so
// that the stream ends in silence rather than mid-wave.
void ServerDriver::fadeOut() {
    StreamPhase& phase = backend_->phase();
    if (!phase.requestFade()) return;
    const auto deadline = std::chrono::steady_clock::now() + kFadeDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        // A stream that has ended takes no more of the ramp, so waiting on would only use up the
        // deadline.
        if (phase.now() == Phase::kFadeDelivered || backend_->ended()) return;
        std::this_thread::sleep_for(1ms);
    }
}

OSStatus ServerDriver::stopPlaying() {
    if (!backend_->ended()) fadeOut();
    const OSStatus status = backend_->deactivate();
    if (status != kAudioStatusOK && !backend_->ended()) return status;
    backend_->phase().idle();
    running_.store(false, std::memory_order_release);
    return kAudioStatusOK;
}

OSStatus ServerDriver::getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize, void* outData) {
    if (property != kAudioHardwarePropertyDefaultOutputDevice) return kAudioStatusUnknownProperty;
    // Refused before the server is asked anything.
    if (!propertyFits(sizeof(AudioDeviceID), ioSize, outData)) return kAudioStatusBadPropertySize;
    if (OSStatus status = find()) return status;
    return copyPropertyValue(stream_.device, ioSize, outData);
}

OSStatus ServerDriver::getDeviceProperty(AudioDeviceID device, UInt32, Boolean isInput,
                                         AudioDevicePropertyID property, UInt32* ioSize, void* outData) {
    if (!isOurs(device)) return kAudioStatusBadDevice;
    if (isInput) return kAudioStatusUnknownProperty;  // an output device only
    // The size is in bytes, not frames: a block of 512 frames at 8 bytes each answers 4096.
    if (property == kAudioDevicePropertyBufferSize)
        return copyPropertyValue(UInt32(stream_.blockFrames * kStereoFloatBytesPerFrame), ioSize, outData);
    if (property == kAudioDevicePropertyStreamFormat)
        return copyPropertyValue(interleavedFloatStereo(stream_.sampleRate), ioSize, outData);
    return kAudioStatusUnknownProperty;
}

OSStatus ServerDriver::addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
    if (!isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || attached_) return kAudioStatusIllegalOperation;  // one procedure per device
    if (OSStatus status = backend_->attach(proc, clientData, device)) return status;
    attached_ = proc;
    return kAudioStatusOK;
}

OSStatus ServerDriver::start(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(isOurs(device), proc, attached_)) return status;
    if (running_.load(std::memory_order_acquire)) return kAudioStatusOK;
    // The request precedes activation so that the first buffer already finds it; a failed
    // activation takes it back to idle.
    backend_->phase().requestStart();
    if (OSStatus status = backend_->activate()) {
        backend_->phase().idle();
        return status;
    }
    running_.store(true, std::memory_order_release);
    return kAudioStatusOK;
}

OSStatus ServerDriver::stop(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(isOurs(device), proc, attached_)) return status;
    if (!running_.load(std::memory_order_acquire)) return kAudioStatusOK;
    return stopPlaying();
}

OSStatus ServerDriver::removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus status = checkAttached(isOurs(device), proc, attached_)) return status;
    if (running_.load(std::memory_order_acquire)) return kAudioStatusIllegalOperation;  // stop it first
    // When detach fails, attached_ stays set, so the removal can be tried again and no second
    // procedure gets in.
    if (OSStatus status = backend_->detach()) return status;
    attached_ = nullptr;
    return kAudioStatusOK;
}

float ServerDriver::takePeak(unsigned channel) { return backend_->delivered().take(channel); }

bool ServerDriver::streamRunning() const {
    // running_ stays true when a stream ends on its own, hence the second test. It comes second
    // because ended() may be asked only between an activation and its stop.
    return running_.load(std::memory_order_acquire) && !backend_->ended();
}

std::uint64_t ServerDriver::streamEndCount() const { return backend_->endCount(); }

StreamEnd ServerDriver::lastStreamEnd() const { return backend_->lastEnd(); }
