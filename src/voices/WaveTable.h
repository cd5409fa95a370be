#pragma once
// A waveNN line's samples turned into the amplitude envelope its tones play:
// the samples mapped onto 0..1, a windowed-sinc kernel summed around each,
// the sum mapped onto 0..1 again (rings between the samples, as it should).

#include <vector>

namespace voices {

// Points per cycle: at least twice the most samples a line may hold (8192),
// so the kernel's ringing is resolved.
inline constexpr int kWaveTableSize = 16384;

// kWaveTableSize points, point j at cycle position j / kWaveTableSize; empty
// when fewer than two samples are given or all are equal.
std::vector<double> buildWaveTable(const std::vector<double>& samples);

// The envelope at `phase` (cycles, 0 <= phase < 1), linearly interpolated.
double waveTableAt(const std::vector<double>& table, double phase) noexcept;

}  // namespace voices
