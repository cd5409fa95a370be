/*
 * Turns a handful of samples into one closed cycle of a smooth envelope, then reads it back at any
 * phase. Building allocates and visits every sample for each of the 16384 points, so it belongs
 * ahead of playback; reading only blends two neighbouring points.
 */
#include "voices/WaveTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace voices {

std::vector<double> buildWaveTable(const std::vector<double>& samples) {
    if (samples.size() < 2) return {};
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    const double low = *lowest, span = *highest - *lowest;
    if (!(span > 0)) return {};

    // Distances are kept as exact integers over N·k, so the kernel's centre
    // (t = 0) is found exactly and sin(2πkt), the same for every sample once
    // whole cycles are dropped, is taken once per point.
    const std::int64_t n = kWaveTableSize;
    const std::int64_t k = static_cast<std::int64_t>(samples.size());
    const std::int64_t whole = n * k;
    const double twoPi = 2 * std::numbers::pi;
    std::vector<double> table(kWaveTableSize);
    for (std::int64_t j = 0; j < n; ++j) {
        const double sine = std::sin(twoPi * double((j * k) % n) / double(n));
        double sum = 0;
        for (std::int64_t i = 0; i < k; ++i) {
            std::int64_t distance = (j * k - i * n) % whole;
            // Folds to the shorter way round the cycle: with k = 2, i = 0 and j = 12288, 24576 of
            // 32768 becomes -8192, so t = -0.25.
            if (distance > whole / 2) distance -= whole;
            if (distance < -whole / 2) distance += whole;
            const double v = (samples[i] - low) / span;
            if (distance == 0) {
                sum += v;
                continue;
            }
            const double t = double(distance) / double(whole);
            // The window 1 - 4t² reaches zero at t = ±0.5, so the fold leaves no jump.
            sum += v * (1 - 4 * t * t) * sine / (twoPi * double(k) * t);
        }
        table[j] = sum;
    }
    const auto [bottom, top] = std::minmax_element(table.begin(), table.end());
    // Zero always stays inside the range: points from -0.2 to 1.1 are divided by 1.3.
    const double floor = std::min(*bottom, 0.0), ceiling = std::max(*top, 0.0);
    const double range = ceiling - floor;
    for (double& point : table) point = range > 0 ? (point - floor) / range : 0.0;
    return table;
}

// The table must not be empty, so callers have to check buildWaveTable's result first.
double waveTableAt(const std::vector<double>& table, double phase) noexcept {
    const double position = phase * double(table.size());
    // The clamp keeps a phase of exactly 1 in bounds: index 16383, fraction 1, giving point 0.
    const std::size_t index = std::min(static_cast<std::size_t>(position), table.size() - 1);
    const double fraction = position - double(index);
    const double next = table[index + 1 == table.size() ? 0 : index + 1];
    return table[index] + (next - table[index]) * fraction;
}

}  // namespace voices
