#pragma once
// The soundscape under a program's tones: a sound file (WAV, FLAC, Ogg
// Vorbis, MP3; mono, stereo or more channels, any rate) decoded on a thread
// of its own, resampled to the output rate and looped without a gap, read by
// the audio thread from a fixed ring of frames. Memory stays the same
// whatever the file's length.
//
// open(), close() and the destructor are called one at a time, not
// necessarily from one thread (the window opens a file on a worker and drops
// it on its own thread); read() belongs to the audio thread, which may go on
// reading while close() runs, but not while the source is destroyed.

#include "voices/MixInput.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace soundscape {

class SoundscapeSource;

// A playing source, or none and why ("cannot open FILE: reason").
struct OpenedSoundscape {
    std::unique_ptr<SoundscapeSource> source;
    std::string error;
};

class SoundscapeSource final : public voices::MixInput {
public:
    // Opens, decodes the first frames into the ring and starts the decoding
    // thread. A file that is missing, unreadable or does not decode is
    // refused here, before anything plays.
    static OpenedSoundscape open(const std::string& path, std::uint32_t outputRate);

    ~SoundscapeSource() override;
    SoundscapeSource(const SoundscapeSource&) = delete;
    SoundscapeSource& operator=(const SoundscapeSource&) = delete;

    std::uint32_t read(float* interleaved, std::uint32_t frames) noexcept override;

    // Ends the decoding thread: at once when it is between reads, else it is
    // left to finish on its own after a deadline. Frames already decoded can
    // still be read, then silence.
    void close() noexcept;

    // Frames read() gave as silence because they were not decoded yet.
    std::uint64_t underrunFrames() const noexcept { return underrunFrames_.load(std::memory_order_relaxed); }
    // Audio thread: frames decoded and waiting.
    std::size_t readyFrames() const noexcept;
    // Frames of storage the source keeps, fixed at open.
    std::size_t bufferFrames() const noexcept;

private:
    struct Decoder;
    explicit SoundscapeSource(std::shared_ptr<Decoder> decoder);

    std::shared_ptr<Decoder> decoder_;  // shared with its thread, which may outlive a close
    std::thread thread_;
    std::atomic<std::uint64_t> underrunFrames_{0};
};

}  // namespace soundscape
