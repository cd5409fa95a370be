#pragma once
// Records what an output plays, from its monitor (the default output's
// unless named), as 32-bit float stereo at 48 kHz: left then right,
// interleaved.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

class MonitorRecorder {
public:
    explicit MonitorRecorder(double maxSeconds);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    static constexpr unsigned kSampleRate = 48000;

    // Connects and records until stop(); false if no server takes the stream.
    // The server resolves the default's name when the recording starts; a
    // PipeWire server resolves it to its default source, which stays the
    // first sink's monitor when the default sink changes, so there the
    // monitor is named.
    bool start(const std::string& monitor = "@DEFAULT_MONITOR@");
    // Before start(): how much the server gathers before it sends, 10 ms
    // unless told. A PipeWire graph runs at the shortest block any of its
    // streams asks for, this recording's among them.
    void askForBlocksOf(double seconds) { blockSeconds_ = seconds; }
    // Waits until the sink has delivered data, at most the given seconds. An
    // idle null sink renders 2 s blocks at first; once this recording's data
    // flows, it runs on the recording's blocks and a stream that arrives
    // plays at once.
    bool waitForData(double seconds) const;
    // Waits until the recording holds at least `frames` sounding frames, at
    // most the given seconds. What the sink played waits at the server until
    // it is read, so under load the recording runs behind the sound.
    bool waitForSound(std::size_t frames, double seconds) const;
    // Waits until the recording holds sound and then at least `frames`
    // silent frames after it, at most the given seconds: everything played
    // up to a stop has been read.
    bool waitForSilenceAfterSound(std::size_t frames, double seconds) const;
    void stop();

    std::size_t frames() const { return frames_.load(std::memory_order_acquire); }
    // Frames the sink has played by now, as far as the server tells: those
    // recorded and those it still holds for this recording. Under load the
    // recording runs behind the sink, so a mark taken from frames() alone
    // falls early by as much; this one may fall late by the monitor's own
    // latency. frames() if the server does not tell.
    std::size_t framesPlayedByNow() const;
    // Frames recorded in which either ear sounds.
    std::size_t soundingFrames() const { return soundingFrames_.load(std::memory_order_acquire); }
    // Frames recorded since the last sounding one; 0 until one sounded.
    std::size_t silentFramesAfterSound() const { return silentAfterSound_.load(std::memory_order_acquire); }
    // When the first chunk holding a sounding frame had been read, or the
    // clock's zero while none has; the chunk's 10 ms are included.
    std::chrono::steady_clock::time_point firstSoundRead() const {
        return std::chrono::steady_clock::time_point(firstSoundRead_.load(std::memory_order_acquire));
    }
    // Valid after stop().
    const std::vector<float>& samples() const { return samples_; }

private:
    void record();
    void noteSound(const float* chunk, std::size_t frames);
    template <class Done>
    static bool waitUntil(Done done, double seconds);

    std::vector<float> samples_;
    std::atomic<std::size_t> frames_{0};
    std::atomic<std::size_t> soundingFrames_{0};
    std::atomic<std::size_t> silentAfterSound_{0};
    std::size_t readFrames_ = 0;      // the recording thread's: every frame read, kept or not
    std::size_t lastSoundEnd_ = 0;    // just after the last sounding frame read; 0 before any
    std::atomic<std::chrono::steady_clock::duration> firstSoundRead_{};
    std::atomic<bool> stopping_{false};
    double blockSeconds_ = 0.01;
    void* stream_ = nullptr;  // pa_simple
    std::thread thread_;
};
