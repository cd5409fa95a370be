/*
 * Makes test sounds from a function of frame and channel, writes them through libsndfile, and
 * measures what a source plays back. Writing goes block by block, so a long file needs no more
 * memory than a short one. Reading paces itself by the source's ready frames and returns
 * interleaved stereo, which the measuring functions index as frame * 2 + channel.
 */
#include "tests/soundscape/TestSounds.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

namespace soundscape_test {
namespace {

int sndfileFormat(Encoding encoding) {
    switch (encoding) {
        case Encoding::wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case Encoding::wavFloat: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        case Encoding::flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case Encoding::ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case Encoding::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

SF_INFO infoFor(Encoding encoding, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sndfileFormat(encoding);
    return info;
}

}  // namespace

Signal sine(double hertz, double rate, double amplitude) {
    // Captures by value, so the signal outlives this call. The phase comes from the frame number
    // alone, so no error builds up and blocks join without a step.
    return [=](std::size_t frame, int) {
        const double seconds = static_cast<double>(frame) / rate;
        return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hertz * seconds));
    };
}

bool canWrite(Encoding encoding, int rate, int channels) {
    SF_INFO info = infoFor(encoding, rate, channels);
    return sf_format_check(&info) != 0;
}

std::string writeSound(const std::string& path, Encoding encoding, int rate, int channels, std::size_t frames,
                       const Signal& signal) {
    SF_INFO info = infoFor(encoding, rate, channels);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle yet, the reason for a failed open is read with a null one.
    if (!file) return sf_strerror(nullptr);
    constexpr std::size_t kBlock = 4096;
    std::vector<float> block(kBlock * static_cast<std::size_t>(channels));
    std::string error;
    for (std::size_t done = 0; done < frames && error.empty();) {
        // The last block may be short: 44100 frames are ten blocks of 4096 and one of 3140.
        const std::size_t count = std::min(kBlock, frames - done);
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                block[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = signal(done + i, c);
        if (sf_writef_float(file, block.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            error = sf_strerror(file);
        done += count;
    }
    // An earlier write error is kept, as it is closer to the cause.
    if (sf_close(file) != 0 && error.empty()) error = "closing the file failed";
    return error;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "soundscape-XXXXXX").string();
    // mkdtemp puts the real name into pattern. If it fails, path_ stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<float> readFrames(soundscape::SoundscapeSource& source, std::size_t frames) {
    constexpr std::size_t kBlock = 256;
    std::vector<float> out(frames * 2);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(kBlock, frames - done);
        // Each block gets its own ten seconds. After that it is read anyway, so a stalled source
        // cannot hang the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (source.readyFrames() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        source.read(out.data() + done * 2, static_cast<std::uint32_t>(count));
        done += count;
    }
    return out;
}

std::size_t zeroCrossings(const std::vector<float>& frames, int channel, std::size_t from, std::size_t to) {
    std::size_t crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const float before = frames[(i - 1) * 2 + static_cast<std::size_t>(channel)];
        const float now = frames[i * 2 + static_cast<std::size_t>(channel)];
        // Zero counts as positive, so a sample of exactly 0 on the way up or down makes one
        // crossing, not two.
        if ((before < 0.0f) != (now < 0.0f)) ++crossings;
    }
    return crossings;
}

// Needs to > from, since it divides by their difference. A sine of amplitude 0.5 over whole cycles
// gives about 0.354.
double rms(const std::vector<float>& frames, int channel, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double sample = frames[i * 2 + static_cast<std::size_t>(channel)];
        sum += sample * sample;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

double biggestStep(const std::vector<float>& frames, int channel, std::size_t from, std::size_t to) {
    double biggest = 0.0;
    // Starts at from + 1, so the step into the range is left out; fewer than two frames give 0.
    for (std::size_t i = from + 1; i < to; ++i)
        biggest = std::max<double>(biggest, std::abs(frames[i * 2 + static_cast<std::size_t>(channel)] -
                                                     frames[(i - 1) * 2 + static_cast<std::size_t>(channel)]));
    return biggest;
}

}  // namespace soundscape_test
