#pragma once
// The spectrum of a recorded channel, by FFTW: Hann window, zero-padded to
// four times the length so that peaks are read to an eighth of a bin.

#include <vector>

struct Tone {
    double hz = 0;
    double amplitude = 0;  // peak amplitude of the sine
};

class Spectrum {
public:
    Spectrum(const std::vector<double>& samples, double sampleRate);

    // The strongest tone between loHz and hiHz: the frequency of its peak,
    // the amplitude from the energy within bandHz of it.
    Tone strongest(double loHz, double hiHz, double bandHz = 1.5) const;
    // Energy between loHz and hiHz, and over the whole spectrum, in the
    // same (arbitrary) unit.
    double energy(double loHz, double hiHz) const;
    double totalEnergy() const;

private:
    std::size_t bin(double hz) const;

    std::vector<double> power_;  // |X_k|^2 for k = 0 .. M/2
    double binHz_ = 0;
    double windowSum2_ = 0;      // sum of the squared window
    double paddedLength_ = 0;
};
