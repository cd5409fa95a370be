#pragma once
// Sound files the soundscape tests write for themselves with libsndfile, in
// a folder of their own, and what the tests measure of the frames read back.

#include "platform/soundscape/SoundscapeSource.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace soundscape_test {

enum class Encoding { wav16, wavFloat, flac, ogg, mp3 };

// A channel's sample at a frame.
using Signal = std::function<float(std::size_t frame, int channel)>;

// The same sine in every channel, from phase 0.
Signal sine(double hertz, double rate, double amplitude);

// Whether this libsndfile writes the encoding.
bool canWrite(Encoding encoding, int rate, int channels);
// Writes `frames` frames; "" or libsndfile's reason.
std::string writeSound(const std::string& path, Encoding encoding, int rate, int channels, std::size_t frames,
                       const Signal& signal);

// A fresh folder, removed with what is in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// `frames` stereo frames read as the audio thread reads them, a block at a
// time, each once it is decoded (or a generous deadline has passed).
std::vector<float> readFrames(soundscape::SoundscapeSource& source, std::size_t frames);

// Of one channel (0 left, 1 right) of interleaved stereo frames [from, to).
std::size_t zeroCrossings(const std::vector<float>& frames, int channel, std::size_t from, std::size_t to);
double rms(const std::vector<float>& frames, int channel, std::size_t from, std::size_t to);
double biggestStep(const std::vector<float>& frames, int channel, std::size_t from, std::size_t to);

}  // namespace soundscape_test
