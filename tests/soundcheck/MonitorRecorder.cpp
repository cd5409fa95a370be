/*
 * Records a PulseAudio source on a thread of its own and keeps a running tally of sound and
 * silence for tests to wait on. start() connects and launches the thread; record() reads fixed
 * chunks, passes each to noteSound() and stores it while there is room. The waits poll atomics
 * that the thread publishes, while the samples themselves are unguarded, to be read only after
 * stop() has joined it.
 */
#include "tests/soundcheck/MonitorRecorder.h"

#include "hal/StreamFormat.h"

#include <pulse/simple.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {
constexpr std::size_t kChunkFrames = 480;  // 10 ms
}

MonitorRecorder::MonitorRecorder(double maxSeconds) {
    // Reserved once, as this capacity is also the recording's limit: 60 s makes 5,760,000 floats.
    samples_.reserve(static_cast<std::size_t>(maxSeconds * kSampleRate) * kStereoChannels);
}

MonitorRecorder::~MonitorRecorder() { stop(); }

bool MonitorRecorder::start(const std::string& monitor) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kSampleRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // In bytes: 0.01 s is 480 frames of two 4-byte floats, 3840 in all.
    attr.fragsize = static_cast<std::uint32_t>(std::lround(blockSeconds_ * kSampleRate)) * kStereoFloatBytesPerFrame;
    int error = 0;
    auto* stream = pa_simple_new(nullptr, "binaural-tests", PA_STREAM_RECORD, monitor.c_str(),
                                 "monitor", &format, nullptr, &attr, &error);
    if (!stream) return false;
    // Set before the thread starts, since record() reads it.
    stream_ = stream;
    thread_ = std::thread([this] { record(); });
    return true;
}

void MonitorRecorder::record() {
    auto* stream = static_cast<pa_simple*>(stream_);
    float chunk[kChunkFrames * kStereoChannels];
    while (!stopping_.load(std::memory_order_acquire)) {
        int error = 0;
        // Blocks until a whole chunk has come, so stopping_ is seen only between chunks.
        if (pa_simple_read(stream, chunk, sizeof chunk, &error) < 0) return;  // the server went away
        const std::size_t chunkSamples = kChunkFrames * kStereoChannels;
        if (firstSoundRead_.load(std::memory_order_relaxed) == std::chrono::steady_clock::duration{} &&
            std::any_of(chunk, chunk + chunkSamples, [](float s) { return s != 0; }))
            firstSoundRead_.store(std::chrono::steady_clock::now().time_since_epoch(), std::memory_order_release);
        // Counted before the room check, so the waits still advance once the store is full.
        noteSound(chunk, kChunkFrames);
        if (samples_.size() + chunkSamples > samples_.capacity()) continue;  // full: keep the start
        samples_.insert(samples_.end(), chunk, chunk + chunkSamples);
        frames_.store(samples_.size() / kStereoChannels, std::memory_order_release);
    }
}

void MonitorRecorder::noteSound(const float* chunk, std::size_t frames) {
    std::size_t sounding = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        if (chunk[kStereoChannels * f] == 0 && chunk[kStereoChannels * f + 1] == 0) continue;
        ++sounding;
        // Counted from the recording's start: if frame 99 of the first 480 sounds last, this is
        // 100 and the silence after it 380.
        lastSoundEnd_ = readFrames_ + f + 1;
    }
    readFrames_ += frames;
    soundingFrames_.fetch_add(sounding, std::memory_order_release);
    // Silence before the first sound counts as 0, so it cannot end a wait for silence after sound.
    silentAfterSound_.store(lastSoundEnd_ ? readFrames_ - lastSoundEnd_ : 0, std::memory_order_release);
}

// libpulse's simple API locks its mainloop around each call, so the latency
// may be asked while the recording thread waits in a read.
std::size_t MonitorRecorder::framesPlayedByNow() const {
    const std::size_t recorded = frames();
    if (!stream_) return recorded;
    int error = 0;
    const pa_usec_t behind = pa_simple_get_latency(static_cast<pa_simple*>(stream_), &error);
    if (behind == static_cast<pa_usec_t>(-1)) return recorded;
    // Microseconds to frames: 20,000 behind adds 960.
    return recorded + static_cast<std::size_t>(behind * kSampleRate / PA_USEC_PER_SEC);
}

template <class Done>
bool MonitorRecorder::waitUntil(Done done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Checked before the clock, so a condition already met succeeds whatever the time allowed.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool MonitorRecorder::waitForData(double seconds) const {
    return waitUntil([this] { return frames() > 0; }, seconds);
}

bool MonitorRecorder::waitForSound(std::size_t frames, double seconds) const {
    return waitUntil([this, frames] { return soundingFrames() >= frames; }, seconds);
}

bool MonitorRecorder::waitForSilenceAfterSound(std::size_t frames, double seconds) const {
    return waitUntil([this, frames] { return silentFramesAfterSound() >= frames; }, seconds);
}

void MonitorRecorder::stop() {
    stopping_.store(true, std::memory_order_release);
    // Joined before the stream is freed, because the thread may still be reading from it; a second
    // call finds nothing left to do.
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(static_cast<pa_simple*>(stream_));
    stream_ = nullptr;
}
