#pragma once
// A sound file played from its start again at its end, as one endless stream
// of stereo frames at the file's rate. Where the last frames and the first do
// not meet, the last kSeamSeconds are crossfaded (equal power) into the
// first, so the seam has no step; later passes go on from the frame after the
// fade. Where they meet, the file simply repeats. Memory is a few seams' worth
// of frames, whatever the file's length.

#include "platform/soundscape/SoundFile.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace soundscape {

inline constexpr double kSeamSeconds = 0.02;

class LoopedFile {
public:
    explicit LoopedFile(std::unique_ptr<SoundFile> file);

    // Reads the file's first frames. False, with error(), when it has none or
    // they do not decode.
    bool start();

    // The next frames (interleaved stereo), valid until the next call; empty
    // once the file fails to decode or to go back to its start.
    std::span<const float> next() noexcept;

    int rate() const noexcept { return file_->rate(); }
    std::size_t bufferFrames() const noexcept;
    const std::string& error() const noexcept { return error_; }

private:
    std::span<const float> seam() noexcept;
    std::size_t fadeFrames(std::size_t tailFrames) const noexcept;

    std::unique_ptr<SoundFile> file_;
    std::size_t seamFrames_;
    std::vector<float> head_;  // the file's first seamFrames_ frames (fewer in a shorter file)
    std::size_t headFrames_ = 0;
    bool wholeFileInHead_ = false;
    bool headPlayed_ = false;
    std::vector<float> held_;  // frames read but not given: the tail, once the file ends
    std::size_t heldFrames_ = 0;
    std::size_t givenFrames_ = 0;  // at the front of held_, given by the last call
    std::vector<float> seam_;      // the tail, the fade and the rest of the head
    std::string error_;
};

}  // namespace soundscape
