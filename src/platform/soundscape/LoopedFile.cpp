/*
 * Turns a sound file into an endless run of sample blocks. start() reads the head and has to
 * succeed before next() is called; next() gives the head, then the file's body while holding back
 * the newest frames, and at the file's end a seam that joins the held tail to the head. The file
 * then goes on behind the head, which the seam has already played. Blocks are views into the
 * object's own buffers, which later calls reuse.
 */
#include "platform/soundscape/LoopedFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace soundscape {
namespace {

constexpr std::size_t kChannels = 2;
// Where the ends' jump is within this many times the biggest step of the
// frames beside it (or below kQuietStep), they meet.
constexpr std::size_t kNeighbourFrames = 32;
constexpr float kStepTolerance = 1.5f;
constexpr float kQuietStep = 1e-4f;

// Compares each channel only with itself. Fewer than two frames give 0, which leaves the decision
// to the other side's step or to kQuietStep.
float biggestStep(const float* frames, std::size_t count) {
    float biggest = 0.0f;
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t c = 0; c < kChannels; ++c)
            biggest = std::max(biggest, std::abs(frames[i * kChannels + c] - frames[(i - 1) * kChannels + c]));
    return biggest;
}

}  // namespace

// The rate is read through file_ because file has been moved from. held_ has room for a full tail
// plus one largest read, and seam_ for a tail and a head joined without any overlap.
LoopedFile::LoopedFile(std::unique_ptr<SoundFile> file)
    : file_(std::move(file)),
      seamFrames_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(kSeamSeconds * file_->rate())))),
      head_(seamFrames_ * kChannels),
      held_((seamFrames_ + SoundFile::kMaxReadFrames) * kChannels),
      seam_(2 * seamFrames_ * kChannels) {}

std::size_t LoopedFile::bufferFrames() const noexcept {
    return (head_.size() + held_.size() + seam_.size()) / kChannels;
}

bool LoopedFile::start() {
    // A read may bring fewer frames than asked, so this goes on until the head is full or the file
    // ends.
    while (headFrames_ < seamFrames_) {
        const std::int64_t got = file_->readStereo(head_.data() + headFrames_ * kChannels, seamFrames_ - headFrames_);
        if (got < 0) {
            error_ = file_->lastError();
            return false;
        }
        if (got == 0) break;
        headFrames_ += static_cast<std::size_t>(got);
    }
    if (headFrames_ == 0) {
        error_ = "no sound in it";
        return false;
    }
    // A file shorter than the seam has no body to read, so next() repeats the head as it is,
    // without a fade.
    wholeFileInHead_ = headFrames_ < seamFrames_;
    return true;
}

// An empty span means that a read or the seek failed.
std::span<const float> LoopedFile::next() noexcept {
    if (!headPlayed_ || wholeFileInHead_) {
        headPlayed_ = true;
        return {head_.data(), headFrames_ * kChannels};
    }
    // What the last call gave goes; the held tail moves to the front.
    std::memmove(held_.data(), held_.data() + givenFrames_ * kChannels, heldFrames_ * kChannels * sizeof(float));
    givenFrames_ = 0;
    for (;;) {
        const std::int64_t got = file_->readStereo(held_.data() + heldFrames_ * kChannels, SoundFile::kMaxReadFrames);
        if (got < 0) return {};
        if (got == 0) return seam();
        const std::size_t frames = heldFrames_ + static_cast<std::size_t>(got);
        if (frames <= seamFrames_) {
            heldFrames_ = frames;
            // With seamFrames_ at 480, 480 frames held and 100 read, the oldest 100 are given out
            // and the newest 480 stay.
            continue;
        }
        // Always hold back the newest seamFrames_: they may be the tail.
        givenFrames_ = frames - seamFrames_;
        heldFrames_ = seamFrames_;
        return {held_.data(), givenFrames_ * kChannels};
    }
}

std::size_t LoopedFile::fadeFrames(std::size_t tailFrames) const noexcept {
    if (tailFrames == 0) return 0;
    const float* last = held_.data() + (tailFrames - 1) * kChannels;
    float jump = 0.0f;
    for (std::size_t c = 0; c < kChannels; ++c) jump = std::max(jump, std::abs(head_[c] - last[c]));
    const std::size_t tailNeighbours = std::min(tailFrames, kNeighbourFrames);
    const float nearby = std::max(biggestStep(held_.data() + (tailFrames - tailNeighbours) * kChannels, tailNeighbours),
                                  biggestStep(head_.data(), std::min(headFrames_, kNeighbourFrames)));
    if (jump <= std::max(kStepTolerance * nearby, kQuietStep)) return 0;
    return std::min(tailFrames, headFrames_);
}

// The file has ended: its held tail, faded into the head, then the rest of
// the head; the file goes on from the frame after the head.
std::span<const float> LoopedFile::seam() noexcept {
    // next() has moved the tail to the front of held_ by now. A tail of 100 frames and a head of
    // 480 that need a fade give 100 mixed frames and then 380 of the head, 480 in all.
    const std::size_t tail = heldFrames_;
    const std::size_t fade = fadeFrames(tail);
    float* out = seam_.data();
    std::memcpy(out, held_.data(), (tail - fade) * kChannels * sizeof(float));
    out += (tail - fade) * kChannels;
    const float* fadingOut = held_.data() + (tail - fade) * kChannels;
    for (std::size_t i = 0; i < fade; ++i) {
        // Cosine and sine keep the squares of the two gains adding up to 1, so the loudness of
        // unrelated sounds holds steady through the fade. The half step centres each frame: a fade
        // of 2 uses 22.5 and 67.5 degrees.
        const double angle = (static_cast<double>(i) + 0.5) / static_cast<double>(fade) * (std::numbers::pi / 2);
        const auto outGain = static_cast<float>(std::cos(angle));
        const auto inGain = static_cast<float>(std::sin(angle));
        for (std::size_t c = 0; c < kChannels; ++c)
            *out++ = fadingOut[i * kChannels + c] * outGain + head_[i * kChannels + c] * inGain;
    }
    std::memcpy(out, head_.data() + fade * kChannels, (headFrames_ - fade) * kChannels * sizeof(float));
    out += (headFrames_ - fade) * kChannels;
    // The tail is used up, so the next round collects a new one from behind the head.
    heldFrames_ = 0;
    if (!file_->seek(static_cast<std::int64_t>(headFrames_))) return {};
    return {seam_.data(), static_cast<std::size_t>(out - seam_.data())};
}

}  // namespace soundscape
