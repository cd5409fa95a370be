#pragma once
// Reading a written file back with libsndfile, and the spectrum of one ear.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct SoundFile {
    bool opened = false;
    int format = 0;  // libsndfile's SF_FORMAT_* bits
    int sampleRate = 0;
    int channels = 0;
    long long frames = 0;
    std::vector<float> samples;  // interleaved, as libsndfile scales them to float
};

SoundFile readSoundFile(const std::string& path);

// 16-bit files as the stored integers.
std::vector<short> readShorts(const std::string& path);

// Amplitude spectra of n frames, Hann windowed and scaled so that a sine of
// peak A shows A at its bin. With n equal to the sample rate each bin is
// 1 Hz wide. One transform plan and window serve every spectrum taken.
class SpectrumAnalyser {
public:
    explicit SpectrumAnalyser(std::size_t n);
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // One channel of interleaved frames, from frame `first`.
    std::vector<double> spectrum(const std::vector<float>& interleaved, int channels, int channel,
                                 std::size_t first);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One spectrum, as SpectrumAnalyser takes it.
std::vector<double> amplitudeSpectrum(const std::vector<float>& interleaved, int channels, int channel,
                                      std::size_t first, std::size_t n);

// Bins of the `count` largest local maxima, in ascending bin order.
std::vector<std::size_t> strongestPeaks(const std::vector<double>& spectrum, std::size_t count);
