/*
 * Reads sound files through libsndfile into interleaved samples and measures the tones in them
 * with an FFTW transform. A stretch of one channel is windowed, transformed and scaled to
 * amplitudes per bin, and the peak search then works on that spectrum. Bin k stands for k * rate /
 * n Hz, so a stretch of one second gives bins 1 Hz apart.
 */
#include "tests/cli/SoundFile.h"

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
    // The header's frame count sized the buffer; a short read cuts it to what was decoded, while
    // frames keeps the header's count.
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

struct SpectrumAnalyser::Impl {
    // The plan is tied to these two buffers, so in and out must be declared, and so allocated,
    // before it.
    explicit Impl(std::size_t size)
        : n(size), window(size), in(fftw_alloc_real(size)), out(fftw_alloc_complex(size / 2 + 1)),
          plan(fftw_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE)) {
        for (std::size_t i = 0; i < n; ++i) {
            window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
            windowSum += window[i];
        }
    }
    ~Impl() {
        fftw_destroy_plan(plan);
        fftw_free(out);
        fftw_free(in);
    }
    // A copy would free the same buffers and plan twice.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::size_t n;
    std::vector<double> window;
    double windowSum = 0;
    double* in;
    fftw_complex* out;
    fftw_plan plan;
};

SpectrumAnalyser::SpectrumAnalyser(std::size_t n) : impl_(std::make_unique<Impl>(n)) {}
// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
SpectrumAnalyser::~SpectrumAnalyser() = default;

std::vector<double> SpectrumAnalyser::spectrum(const std::vector<float>& interleaved, int channels, int channel,
                                               std::size_t first) {
    // The caller must supply at least first + n frames; nothing checks it.
    Impl& m = *impl_;
    for (std::size_t i = 0; i < m.n; ++i)
        m.in[i] = m.window[i] * interleaved[(first + i) * std::size_t(channels) + std::size_t(channel)];
    fftw_execute(m.plan);
    std::vector<double> spectrum(m.n / 2 + 1);
    // A 0.2 sine centred on a bin, with n = 48000: the window sums to 24000, the magnitude is
    // 2400, and 2 * 2400 / 24000 gives 0.2.
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = 2 * std::hypot(m.out[k][0], m.out[k][1]) / m.windowSum;
    return spectrum;
}

std::vector<double> amplitudeSpectrum(const std::vector<float>& interleaved, int channels, int channel,
                                      std::size_t first, std::size_t n) {
    return SpectrumAnalyser(n).spectrum(interleaved, channels, channel, first);
}

std::vector<std::size_t> strongestPeaks(const std::vector<double>& spectrum, std::size_t count) {
    std::vector<std::size_t> peaks;
    // The end bins are never peaks, and a top two equal bins wide counts once, at its lower bin.
    for (std::size_t k = 1; k + 1 < spectrum.size(); ++k)
        if (spectrum[k] > spectrum[k - 1] && spectrum[k] >= spectrum[k + 1]) peaks.push_back(k);
    std::sort(peaks.begin(), peaks.end(), [&](std::size_t a, std::size_t b) { return spectrum[a] > spectrum[b]; });
    peaks.resize(std::min(count, peaks.size()));
    // Chosen by strength, returned in rising bin order; fewer than count if the spectrum has
    // fewer.
    std::sort(peaks.begin(), peaks.end());
    return peaks;
}
