#include "SoundFile.h"

#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>

SoundFile readSoundFile(const std::string& path) {
    SoundFile sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return sound;
    sound.opened = true;
    sound.format = info.format;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.frames = info.frames;
    sound.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t read = sf_readf_float(file, sound.samples.data(), info.frames);
    sound.samples.resize(std::size_t(read) * std::size_t(info.channels));
    sf_close(file);
    return sound;
}

std::vector<short> readShorts(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<short> samples(std::size_t(info.frames) * std::size_t(info.channels));
    samples.resize(std::size_t(sf_readf_short(file, samples.data(), info.frames)) * std::size_t(info.channels));
    sf_close(file);
    return samples;
}

std::vector<double> amplitudeSpectrum(const std::vector<float>& interleaved, int channels, int channel,
                                      std::size_t first, std::size_t n) {
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    double windowSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        windowSum += w;
        in[i] = w * interleaved[(first + i) * std::size_t(channels) + std::size_t(channel)];
    }
    fftw_execute(plan);
    std::vector<double> spectrum(n / 2 + 1);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = 2 * std::hypot(out[k][0], out[k][1]) / windowSum;
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
    return spectrum;
}

std::vector<std::size_t> strongestPeaks(const std::vector<double>& spectrum, std::size_t count) {
    std::vector<std::size_t> peaks;
    for (std::size_t k = 1; k + 1 < spectrum.size(); ++k)
        if (spectrum[k] > spectrum[k - 1] && spectrum[k] >= spectrum[k + 1]) peaks.push_back(k);
    std::sort(peaks.begin(), peaks.end(), [&](std::size_t a, std::size_t b) { return spectrum[a] > spectrum[b]; });
    peaks.resize(std::min(count, peaks.size()));
    std::sort(peaks.begin(), peaks.end());
    return peaks;
}
