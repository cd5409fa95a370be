/*
 * Reads a file through libsndfile in its own channel count, into a scratch buffer, and copies
 * stereo out of that. open sizes the buffer once; readStereo and seek share the handle's one read
 * position.
 */
#include "platform/soundscape/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace soundscape {

struct SoundFile::Handle {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::vector<float> raw;  // one read in the file's own channels

    ~Handle() {
        if (file) sf_close(file);
    }
};

SoundFile::SoundFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
SoundFile::~SoundFile() = default;

std::unique_ptr<SoundFile> SoundFile::open(const std::string& path, std::string& error) {
    auto handle = std::make_unique<Handle>();
    handle->file = sf_open(path.c_str(), SFM_READ, &handle->info);
    if (!handle->file) {
        // A null handle asks for the reason of the last failed open.
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (handle->info.channels < 1 || handle->info.samplerate < 1) {
        error = "no channels or no sample rate in it";
        return nullptr;
    }
    handle->raw.resize(kMaxReadFrames * static_cast<std::size_t>(handle->info.channels));
    return std::unique_ptr<SoundFile>(new SoundFile(std::move(handle)));
}

int SoundFile::rate() const noexcept { return handle_->info.samplerate; }

std::int64_t SoundFile::readStereo(float* out, std::size_t frames) noexcept {
    // Keeps the read within raw, which open sized for kMaxReadFrames frames.
    frames = std::min(frames, kMaxReadFrames);
    const sf_count_t got = sf_readf_float(handle_->file, handle_->raw.data(), static_cast<sf_count_t>(frames));
    // No frames can mean the end or an error; only sf_error tells them apart.
    if (got <= 0) return sf_error(handle_->file) == SF_ERR_NO_ERROR ? 0 : -1;
    const std::size_t channels = static_cast<std::size_t>(handle_->info.channels);
    // Mono takes sample 0 twice; with six channels the loop steps six floats a frame and takes
    // samples 0 and 1.
    const std::size_t second = channels > 1 ? 1 : 0;
    const float* in = handle_->raw.data();
    for (sf_count_t i = 0; i < got; ++i, in += channels, out += 2) {
        out[0] = in[0];
        out[1] = in[second];
    }
    return got;
}

bool SoundFile::seek(std::int64_t frame) noexcept {
    return sf_seek(handle_->file, frame, SF_SEEK_SET) == frame;
}

std::string SoundFile::lastError() const { return sf_strerror(handle_->file); }

}  // namespace soundscape
