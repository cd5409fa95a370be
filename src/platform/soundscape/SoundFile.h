#pragma once
// A sound file opened for reading through libsndfile, read as stereo: a mono
// file in both ears, a file of more channels by its first two.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace soundscape {

class SoundFile {
public:
    // The most frames one readStereo call takes.
    static constexpr std::size_t kMaxReadFrames = 1024;

    // Opens path; on failure nullptr and libsndfile's reason in `error`.
    static std::unique_ptr<SoundFile> open(const std::string& path, std::string& error);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    int rate() const noexcept;

    // Up to `frames` (at most kMaxReadFrames) interleaved stereo frames into
    // out: how many were read, 0 at the end, -1 on a decoding error.
    std::int64_t readStereo(float* out, std::size_t frames) noexcept;
    // To frame `frame` from the start; false when the file cannot go there.
    bool seek(std::int64_t frame) noexcept;
    // What went wrong last, in libsndfile's words.
    std::string lastError() const;

private:
    struct Handle;
    explicit SoundFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace soundscape
