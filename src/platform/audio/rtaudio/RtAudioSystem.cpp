// Every call into RtAudio, and the only file that knows its API (RtAudio 5:
// exceptions of RtAudioError, an error callback without user data). When
// RtAudio 6 arrives, with statuses instead of exceptions, this file is the
// one to change; the driver and the audio callback keep to RtAudioSystem.h.

#include "platform/audio/rtaudio/RtAudioSystem.h"

#include "platform/audio/rtaudio/LibraryDiagnostics.h"
#include "hal/StreamFormat.h"

#include <RtAudio.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace rtaudio_driver;

namespace {

// Two buffers queued at the server at most: at most about 21 ms between a
// parameter change and the ear (PulseAudio reports 16 ms), while one buffer
// is rendered the other plays.
constexpr unsigned kQueuedBuffers = 2;

// The order in which the sound systems are tried. PulseAudio first: it is what
// desktops run (PipeWire answers as PulseAudio too), and it shares the device.
constexpr RtAudio::Api kApiPreference[] = {RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK,
                                           RtAudio::LINUX_ALSA};

// RtAudio's callback results.
constexpr int kContinueStream = 0;
constexpr int kAbortStream = 2;

// The audio thread's stream, so that an error the library reports on that
// thread is known for the stream's. Errors reported on the control thread
// need no note: each control call checks the stream's state afterwards.
thread_local Stream* audioThreadStream = nullptr;

// RtAudio reports through this once a stream is open, instead of throwing.
void onLibraryError(RtAudioError::Type, const std::string&) {
    Stream* stream = audioThreadStream;
    if (stream && !stream->broken.exchange(true, std::memory_order_acq_rel))
        stream->failures.fetch_add(1, std::memory_order_relaxed);
}

// The audio thread, in RtAudio's output buffer.
int onBuffer(void* output, void*, unsigned int frames, double, RtAudioStreamStatus status,
             void* user) {
    Stream& stream = *static_cast<Stream*>(user);
    audioThreadStream = &stream;
    const bool underflowed = (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0;
    const AfterBuffer next = renderBuffer(stream, static_cast<float*>(output), frames, underflowed);
    return next == AfterBuffer::Continue ? kContinueStream : kAbortStream;
}

OSStatus statusFor(RtAudioError::Type type) {
    switch (type) {
    case RtAudioError::NO_DEVICES_FOUND:
    case RtAudioError::INVALID_DEVICE:
        return kAudioStatusBadDevice;
    case RtAudioError::INVALID_PARAMETER:
    case RtAudioError::INVALID_USE:
        return kAudioStatusIllegalOperation;
    default:
        return kAudioStatusUnspecified;
    }
}

// Runs one control call with the exceptions RtAudio throws turned into statuses.
template <class Call>
OSStatus guarded(Call&& call) {
    try {
        return call();
    } catch (const RtAudioError& e) {
        return statusFor(e.getType());
    } catch (...) {
        return kAudioStatusUnspecified;
    }
}

// The device's own rate, so that nothing resamples on the way.
unsigned deviceRate(const RtAudio::DeviceInfo& info) {
    if (info.preferredSampleRate > 0) return info.preferredSampleRate;
    for (unsigned rate : {48000u, 44100u})
        if (std::find(info.sampleRates.begin(), info.sampleRates.end(), rate) != info.sampleRates.end())
            return rate;
    return info.sampleRates.empty() ? 48000u : info.sampleRates.front();
}

bool compiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// The library's default output of the moment, if it can play stereo.
OSStatus currentDefault(RtAudio& on, unsigned& index, RtAudio::DeviceInfo& info) {
    if (on.getDeviceCount() == 0) return kAudioStatusNotRunning;
    index = on.getDefaultOutputDevice();
    info = on.getDeviceInfo(index);
    if (!info.probed || info.outputChannels < kStereoChannels) return kAudioStatusBadDevice;
    return kAudioStatusOK;
}

}  // namespace

// GCC tells of an AddressSanitizer build by a macro, clang by __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BINAURAL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BINAURAL_ADDRESS_SANITIZER)
// RtAudio 5.2 leaks a little of its own: what libpulse allocates for it while
// it lists the devices (the stack seen at allocation ends in libpulse), and
// its stream handle when an open fails. Nothing here can free either.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\nleak:RtApiPulse::probeDeviceOpen\n";
}
// Nor is the list of suppressions used worth a report at every exit.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

RtAudioSystem::RtAudioSystem() = default;

RtAudioSystem::~RtAudioSystem() = default;

// Opens the two-channel float stream on the chosen device; frames comes back
// as the number of frames the library will really ask for.
void RtAudioSystem::openOutput(RtAudio& on, unsigned index, unsigned sampleRate, unsigned& frames) {
    RtAudio::StreamParameters output;
    output.deviceId = index;
    output.nChannels = kStereoChannels;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_ALSA_USE_DEFAULT;  // ALSA's "default", as the user set it up
    options.numberOfBuffers = kQueuedBuffers;
    options.streamName = "Binaural Beats";
    on.openStream(&output, nullptr, RTAUDIO_FLOAT32, sampleRate, &frames, onBuffer, &stream_,
                  &options, onLibraryError);
}

OSStatus RtAudioSystem::findDefaultOutput() {
    return guarded([this]() -> OSStatus {
        silenceLibraryDiagnostics();
        for (RtAudio::Api api : kApiPreference) {
            if (!compiled(api)) continue;
            if (guarded([&] { return tryOutput(std::make_unique<RtAudio>(api)); }) == kAudioStatusOK)
                return kAudioStatusOK;
        }
        return kAudioStatusNotRunning;
    });
}

OSStatus RtAudioSystem::tryOutput(std::unique_ptr<RtAudio> candidate) {
    candidate->showWarnings(false);
    unsigned index = 0;
    RtAudio::DeviceInfo info;
    if (OSStatus status = currentDefault(*candidate, index, info)) return status;
    Choice found{index, deviceRate(info), 0};
    found.frames = engineBlockFrames(found.sampleRate);
    // Open once to learn the buffer the system really gives (JACK has its
    // own), so that setup reports the buffers the render call will get.
    openOutput(*candidate, index, found.sampleRate, found.frames);
    candidate->closeStream();
    audio_ = std::move(candidate);
    choice_ = found;
    return kAudioStatusOK;
}

// Every open plays on the default of the moment, found in a fresh list: the
// user may have picked another since, the one of setup may be gone and
// another come under another name, a server that went away may be back with
// other devices or the same ones in another order. The stream keeps setup's
// rate and buffer, which are what the engine was told.
OSStatus RtAudioSystem::openStream() {
    return guarded([this]() -> OSStatus {
        if (audio_->isStreamOpen()) audio_->closeStream();
        stream_.broken.store(false, std::memory_order_release);
        RtAudio::DeviceInfo info;
        if (OSStatus status = currentDefault(*audio_, choice_.index, info)) return status;
        unsigned frames = choice_.frames;
        openOutput(*audio_, choice_.index, choice_.sampleRate, frames);
        if (frames != choice_.frames) {
            // The render call fills the buffer size setup reported, no other.
            audio_->closeStream();
            return kAudioStatusBadDevice;
        }
        return kAudioStatusOK;
    });
}

OSStatus RtAudioSystem::startStream() {
    return guarded([this]() -> OSStatus {
        if (!audio_->isStreamOpen()) return kAudioStatusNotRunning;
        if (!audio_->isStreamRunning()) audio_->startStream();
        return audio_->isStreamRunning() ? kAudioStatusOK : kAudioStatusUnspecified;
    });
}

// A stream that broke has stopped already, and that is what counts.
OSStatus RtAudioSystem::stopStream() {
    return guarded([this]() -> OSStatus {
        if (audio_->isStreamRunning()) audio_->stopStream();
        return audio_->isStreamRunning() ? kAudioStatusUnspecified : kAudioStatusOK;
    });
}

OSStatus RtAudioSystem::closeStream() {
    return guarded([this]() -> OSStatus {
        if (audio_->isStreamOpen()) audio_->closeStream();
        return audio_->isStreamOpen() ? kAudioStatusUnspecified : kAudioStatusOK;
    });
}

OSStatus RtAudioSystem::release() {
    return guarded([this]() -> OSStatus {
        audio_.reset();
        return kAudioStatusOK;
    });
}
