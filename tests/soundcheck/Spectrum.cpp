/*
 * Measures tones in a recording. The constructor turns the samples into one power per frequency
 * bin, and the queries then only search or sum those bins. They map hertz to bins through bin(),
 * so limits outside the spectrum land on its end bins.
 */
#include "tests/soundcheck/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

Spectrum::Spectrum(const std::vector<double>& samples, double sampleRate) {
    const std::size_t n = samples.size();
    const std::size_t m = 4 * n;
    double* in = fftw_alloc_real(m);
    fftw_complex* out = fftw_alloc_complex(m / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(m), in, out, FFTW_ESTIMATE);
    for (std::size_t i = 0; i < m; ++i) {
        const double w = i < n ? 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)) : 0.0;
        // Past the n samples the input is zeros: 48000 samples at 48 kHz give m = 192000 and bins
        // 0.25 Hz apart.
        in[i] = i < n ? w * samples[i] : 0.0;
        windowSum2_ += w * w;
    }
    fftw_execute(plan);
    power_.resize(m / 2 + 1);
    for (std::size_t k = 0; k < power_.size(); ++k) power_[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
    binHz_ = sampleRate / double(m);
    paddedLength_ = double(m);
}

std::size_t Spectrum::bin(double hz) const {
    // Clamped while still a double, because casting a negative one to an unsigned type is
    // undefined.
    const double k = std::round(hz / binHz_);
    return static_cast<std::size_t>(std::clamp(k, 0.0, double(power_.size() - 1)));
}

double Spectrum::energy(double loHz, double hiHz) const {
    double sum = 0;
    // Both end bins count, so two bands that meet share one.
    for (std::size_t k = bin(loHz); k <= bin(hiHz); ++k) sum += power_[k];
    return sum;
}

double Spectrum::totalEnergy() const { return energy(0, binHz_ * double(power_.size())); }

Tone Spectrum::strongest(double loHz, double hiHz, double bandHz) const {
    std::size_t peak = bin(loHz);
    for (std::size_t k = bin(loHz); k <= bin(hiHz); ++k)
        if (power_[k] > power_[peak]) peak = k;
    const double hz = double(peak) * binHz_;
    // A sine A·cos puts M·A²·Σw²/4 into its positive-frequency lobe (Parseval).
    const double lobe = energy(hz - bandHz, hz + bandHz);
    return {hz, std::sqrt(4 * lobe / (paddedLength_ * windowSum2_))};
}
