#include "RtAudioDriver.h"

#include "DeadlineWorker.h"
#include "StopFade.h"
#include "StreamFormat.h"

#include <RtAudio.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr UInt32 kChannels = kStereoChannels;
constexpr UInt32 kBytesPerFrame = kStereoFloatBytesPerFrame;

// Two buffers queued at the server at most: at most about 21 ms between a
// parameter change and the ear (PulseAudio reports 16 ms), while one buffer
// is rendered the other plays.
constexpr unsigned kQueuedBuffers = 2;

// The order in which the sound systems are tried. PulseAudio first: it is what
// desktops run (PipeWire answers as PulseAudio too), and it shares the device.
constexpr RtAudio::Api kApiPreference[] = {RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK,
                                           RtAudio::LINUX_ALSA};

// How long the main thread waits for each kind of call into the sound system.
constexpr auto kFindDeadline = 3000ms;   // probing up to three systems and opening once
constexpr auto kOpenDeadline = 2000ms;
constexpr auto kStartDeadline = 1000ms;
constexpr auto kEndDeadline = 400ms;     // stop and close: a stop answers within a second
constexpr auto kFadeDeadline = 100ms;    // a few buffers; normally two are enough

// Realtime priority of the control thread and so of the audio thread it
// creates: above every ordinary thread, below PulseAudio's own default of 5.
constexpr int kRealtimePriority = 4;

// RtAudio's callback results.
constexpr int kContinueStream = 0;
constexpr int kAbortStream = 2;

// Where the stop ramp stands, written forward only: the main thread asks for
// it, the audio thread renders it and then reports it handed to the library.
enum Ending : int { kPlaying, kFadeRequested, kFadeRendered, kFadeDelivered };

// ---------------------------------------------------------------------------
// Library noise. ALSA and JACK print their probing failures straight to
// standard error; only this program's own diagnostics may appear there.

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

void silenceLibraryDiagnostics() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(quietAlsa);
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
}

// ---------------------------------------------------------------------------
// What the audio callback shares with the rest of the driver.

struct Stream {
    // Set by the main thread before the stream opens, constant while it is open.
    AudioDeviceIOProc proc = nullptr;
    void* clientData = nullptr;
    AudioDeviceID device = 0;
    UInt32 fadeFrames = 1;
    // The audio thread's own while the stream runs; reset before it starts.
    UInt32 fadedFrames = 0;
    Float64 sampleTime = 0;

    std::atomic<int> ending{kPlaying};
    std::atomic<bool> broken{false};  // the library reported the stream failing
    std::atomic<std::uint64_t> underflows{0};
    std::atomic<std::uint64_t> failures{0};
    DeliveredPeaks delivered;
};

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

void silence(float* samples, unsigned frames) {
    std::memset(samples, 0, std::size_t(frames) * kBytesPerFrame);
}

void render(Stream& stream, float* samples, unsigned frames) {
    if (!stream.proc) return silence(samples, frames);
    AudioBufferList list{1, {{kChannels, frames * kBytesPerFrame, samples}}};
    const AudioTimeStamp now{stream.sampleTime, 0};
    stream.proc(stream.device, &now, nullptr, nullptr, &list, &now, stream.clientData);
    stream.sampleTime += frames;
}

// The audio thread: renders each buffer in place in RtAudio's output buffer
// and notes its peaks as the library gets it. It allocates, locks and prints
// nothing.
int renderCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus status,
                   void* user) {
    Stream& stream = *static_cast<Stream*>(user);
    audioThreadStream = &stream;
    if (status & RTAUDIO_OUTPUT_UNDERFLOW) stream.underflows.fetch_add(1, std::memory_order_relaxed);
    auto* samples = static_cast<float*>(output);
    if (stream.broken.load(std::memory_order_acquire)) {
        silence(samples, frames);
        return kAbortStream;  // a broken stream would fail every write at once, in a busy loop
    }
    switch (stream.ending.load(std::memory_order_acquire)) {
    case kPlaying:
        render(stream, samples, frames);
        break;
    case kFadeRequested:
        render(stream, samples, frames);
        applyStopFade(samples, frames, kChannels, stream.fadeFrames, stream.fadedFrames);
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
    return kContinueStream;
}

// RtAudio creates the audio thread from the control thread and leaves the
// scheduling to be inherited, so a realtime control thread gives a realtime
// audio thread. Without the right to realtime scheduling nothing changes.
void raiseToRealtimePriority() {
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    pthread_setschedparam(pthread_self(), SCHED_RR, &param);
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

// About 10.7 ms a buffer at any rate: 512 frames at 48 kHz, a multiple of 32.
unsigned framesPerBuffer(Float64 sampleRate) {
    const double frames = std::round(sampleRate * (512.0 / 48000.0) / 32.0) * 32.0;
    return static_cast<unsigned>(std::clamp(frames, 32.0, 8192.0));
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

// The device the driver settled on, as the control thread found it.
struct Choice {
    std::string name;
    unsigned index = 0;
    unsigned sampleRate = 0;
    unsigned frames = 0;
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// RtAudio 5.2 leaks a little of its own: what libpulse allocates for it while
// it lists the devices (the stack seen at allocation ends in libpulse), and
// its stream handle when an open fails. Nothing here can free either.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\nleak:RtApiPulse::probeDeviceOpen\n";
}
// Nor is the list of suppressions used worth a report at every exit.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

// ---------------------------------------------------------------------------
// The sound system's side: touched only by calls on the control thread, but
// for the stream record, which the audio thread shares.

struct SoundSystem {
    std::unique_ptr<RtAudio> audio;
    Choice choice;
    Stream stream;
    bool lastOpenFailed = false;

    // Opens the two-channel float stream on the chosen device; frames comes
    // back as the number of frames the library will really ask for.
    void openOutput(RtAudio& on, unsigned index, unsigned sampleRate, unsigned& frames) {
        RtAudio::StreamParameters output;
        output.deviceId = index;
        output.nChannels = kChannels;
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_ALSA_USE_DEFAULT;  // ALSA's "default", as the user set it up
        options.numberOfBuffers = kQueuedBuffers;
        options.streamName = "Binaural Beats";
        on.openStream(&output, nullptr, RTAUDIO_FLOAT32, sampleRate, &frames, renderCallback,
                      &stream, &options, onLibraryError);
    }

    // The default output of the first sound system that has one and opens.
    OSStatus findDefaultOutput() {
        silenceLibraryDiagnostics();
        for (RtAudio::Api api : kApiPreference) {
            if (!compiled(api)) continue;
            if (guarded([&] { return tryApi(api); }) == kAudioStatusOK) return kAudioStatusOK;
        }
        return kAudioStatusNotRunning;
    }

    OSStatus tryApi(RtAudio::Api api) {
        auto candidate = std::make_unique<RtAudio>(api);
        candidate->showWarnings(false);
        if (candidate->getDeviceCount() == 0) return kAudioStatusNotRunning;
        const unsigned index = candidate->getDefaultOutputDevice();
        const RtAudio::DeviceInfo info = candidate->getDeviceInfo(index);
        if (!info.probed || info.outputChannels < kChannels) return kAudioStatusBadDevice;
        Choice found{info.name, index, deviceRate(info), 0};
        found.frames = framesPerBuffer(found.sampleRate);
        // Open once to learn the buffer the system really gives (JACK has its
        // own), so that setup reports the buffers the render call will get.
        openOutput(*candidate, index, found.sampleRate, found.frames);
        candidate->closeStream();
        audio = std::move(candidate);
        choice = found;
        return kAudioStatusOK;
    }

    // Finds the chosen device again in a fresh list: a server that went away
    // may come back with other devices, or the same ones in another order.
    OSStatus relocateDevice() {
        const unsigned count = audio->getDeviceCount();
        if (count == 0) return kAudioStatusNotRunning;
        for (unsigned i = 0; i < count; ++i) {
            if (audio->getDeviceInfo(i).name == choice.name) {
                choice.index = i;
                return kAudioStatusOK;
            }
        }
        return kAudioStatusBadDevice;
    }

    OSStatus openStream() {
        if (audio->isStreamOpen()) audio->closeStream();
        // Listing the devices costs a round trip (and RtAudio leaks a little
        // each time), so only after a stream broke or an open failed.
        const bool relist = stream.broken.exchange(false) || lastOpenFailed;
        lastOpenFailed = true;
        if (relist) {
            if (OSStatus status = relocateDevice()) return status;
        }
        unsigned frames = choice.frames;
        openOutput(*audio, choice.index, choice.sampleRate, frames);
        if (frames != choice.frames) {
            // The render call fills the buffer size setup reported, no other.
            audio->closeStream();
            return kAudioStatusBadDevice;
        }
        lastOpenFailed = false;
        return kAudioStatusOK;
    }

    OSStatus startStream() {
        if (!audio->isStreamOpen()) return kAudioStatusNotRunning;
        if (!audio->isStreamRunning()) audio->startStream();
        return audio->isStreamRunning() ? kAudioStatusOK : kAudioStatusUnspecified;
    }

    // Lets what was queued play out (it ends in the stop ramp's silence). A
    // stream that broke has stopped already, and that is what counts.
    OSStatus stopStream() {
        if (audio->isStreamRunning()) audio->stopStream();
        return audio->isStreamRunning() ? kAudioStatusUnspecified : kAudioStatusOK;
    }

    OSStatus closeStream() {
        if (audio->isStreamOpen()) audio->closeStream();
        return audio->isStreamOpen() ? kAudioStatusUnspecified : kAudioStatusOK;
    }

    OSStatus release() {
        audio.reset();
        return kAudioStatusOK;
    }
};

// ---------------------------------------------------------------------------
// The main thread's side.

struct RtAudioDriver::Impl {
    DeadlineWorker control{raiseToRealtimePriority};  // first: outlives what a call may still use
    std::shared_ptr<SoundSystem> sound = std::make_shared<SoundSystem>();

    bool found = false;
    AudioDeviceID device = 0;  // the library's device index + 1, never 0
    Choice choice;
    AudioDeviceIOProc attached = nullptr;  // the one procedure, between add and remove
    bool running = false;

    ~Impl() {
        if (running) stop();
        if (attached) close();
        call(&SoundSystem::release, kEndDeadline);  // on the thread that used it, if it is free
    }

    // Runs one SoundSystem operation on the control thread.
    OSStatus call(OSStatus (SoundSystem::*operation)(), std::chrono::milliseconds deadline) {
        return control.run([sound = sound, operation] {
            return guarded([&] { return ((*sound).*operation)(); });
        }, deadline);
    }

    OSStatus find() {
        if (found) return kAudioStatusOK;
        if (OSStatus status = call(&SoundSystem::findDefaultOutput, kFindDeadline)) return status;
        choice = sound->choice;
        device = choice.index + 1;
        found = true;
        return kAudioStatusOK;
    }

    bool isOurs(AudioDeviceID inDevice) const { return found && inDevice == device; }

    AudioStreamBasicDescription format() const { return interleavedFloatStereo(choice.sampleRate); }

    UInt32 bufferBytes() const { return choice.frames * kBytesPerFrame; }

    OSStatus open(AudioDeviceIOProc proc, void* clientData) {
        Stream& stream = sound->stream;
        stream.proc = proc;
        stream.clientData = clientData;
        stream.device = device;
        stream.fadeFrames = stopFadeFrames(choice.sampleRate);
        return call(&SoundSystem::openStream, kOpenDeadline);
    }

    OSStatus start() {
        Stream& stream = sound->stream;
        stream.fadedFrames = 0;
        stream.sampleTime = 0;
        stream.ending.store(kPlaying, std::memory_order_release);
        return call(&SoundSystem::startStream, kStartDeadline);
    }

    // Has the audio thread ramp the sound down and hand the ramp to the
    // library, so that the stream ends in silence rather than mid-wave.
    void fadeOut() {
        Stream& stream = sound->stream;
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
        const OSStatus status = call(&SoundSystem::stopStream, kEndDeadline);
        if (status == kAudioStatusOK) running = false;
        return status;
    }

    OSStatus close() {
        const OSStatus status = call(&SoundSystem::closeStream, kEndDeadline);
        if (status == kAudioStatusOK) attached = nullptr;
        return status;
    }
};

RtAudioDriver::RtAudioDriver() : impl_(std::make_unique<Impl>()) {}

RtAudioDriver::~RtAudioDriver() = default;

OSStatus RtAudioDriver::getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                            void* outData) {
    if (property != kAudioHardwarePropertyDefaultOutputDevice) return kAudioStatusUnknownProperty;
    if (!ioSize || *ioSize < sizeof(AudioDeviceID) || !outData) return kAudioStatusBadPropertySize;
    if (OSStatus status = impl_->find()) return status;
    std::memcpy(outData, &impl_->device, sizeof(AudioDeviceID));
    *ioSize = sizeof(AudioDeviceID);
    return kAudioStatusOK;
}

OSStatus RtAudioDriver::getDeviceProperty(AudioDeviceID device, UInt32, Boolean isInput,
                                          AudioDevicePropertyID property, UInt32* ioSize,
                                          void* outData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (isInput) return kAudioStatusUnknownProperty;  // an output device only
    const UInt32 bufferBytes = impl_->bufferBytes();
    const AudioStreamBasicDescription format = impl_->format();
    const void* source = nullptr;
    UInt32 size = 0;
    if (property == kAudioDevicePropertyBufferSize) {
        source = &bufferBytes;
        size = sizeof(bufferBytes);
    } else if (property == kAudioDevicePropertyStreamFormat) {
        source = &format;
        size = sizeof(format);
    } else {
        return kAudioStatusUnknownProperty;
    }
    if (!ioSize || *ioSize < size || !outData) return kAudioStatusBadPropertySize;
    std::memcpy(outData, source, size);
    *ioSize = size;
    return kAudioStatusOK;
}

OSStatus RtAudioDriver::addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || impl_->attached) return kAudioStatusIllegalOperation;  // one procedure per device
    if (OSStatus status = impl_->open(proc, clientData)) return status;
    impl_->attached = proc;
    return kAudioStatusOK;
}

OSStatus RtAudioDriver::start(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || proc != impl_->attached) return kAudioStatusIllegalOperation;
    if (impl_->running) return kAudioStatusOK;
    if (OSStatus status = impl_->start()) return status;
    impl_->running = true;
    return kAudioStatusOK;
}

OSStatus RtAudioDriver::stop(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || proc != impl_->attached) return kAudioStatusIllegalOperation;
    if (!impl_->running) return kAudioStatusOK;
    return impl_->stop();
}

OSStatus RtAudioDriver::removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (!impl_->isOurs(device)) return kAudioStatusBadDevice;
    if (!proc || proc != impl_->attached) return kAudioStatusIllegalOperation;
    if (impl_->running) return kAudioStatusIllegalOperation;  // stop it first
    return impl_->close();
}

std::uint64_t RtAudioDriver::underflowCount() const {
    return impl_->sound->stream.underflows.load(std::memory_order_relaxed);
}

std::uint64_t RtAudioDriver::streamFailureCount() const {
    return impl_->sound->stream.failures.load(std::memory_order_relaxed);
}

float RtAudioDriver::takePeak(unsigned channel) { return impl_->sound->stream.delivered.take(channel); }

bool RtAudioDriver::streamRunning() const { return impl_->running; }
