/*
 * Turns a short list of voices into left and right sample vectors, then measures them. A set goes
 * through the bank call by call, and each interleaved float buffer is split into the two ears. The
 * bank keeps its state between calls and samples are appended, so successive renders through one
 * bank make one continuous sound. The measures take seconds and convert them at kRate, so they fit
 * only sound rendered at that rate, counted from its first sample.
 */
#pragma once
// Rendering a voice set through a bank for a while, and the measures the
// voice tests read off the sound.

#include "voices/BankSetup.h"
#include "voices/Voice.h"
#include "voices/VoiceBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace voices_test {

using voices::Kind;
using voices::Voice;
using voices::VoiceSet;
using voices::Wave;

inline constexpr double kRate = 48000.0;

struct Sound {
    std::vector<double> left, right;
};

// Renders `set` for `frames` frames in calls of `block` frames, appending to `sound`.
inline void renderInto(voices::VoiceBank& bank, const VoiceSet& set, std::size_t frames, Sound& sound,
                       std::uint32_t block = 512) {
    std::vector<float> buffer(2 * block);
    for (std::size_t done = 0; done < frames;) {
        // The last call takes what remains: 1001 frames in blocks of 512 are calls of 512 and 489.
        // A block of 0 would never advance.
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - done));
        bank.render(set, buffer.data(), n);
        for (std::uint32_t i = 0; i < n; ++i) {
            sound.left.push_back(buffer[2 * i]);
            sound.right.push_back(buffer[2 * i + 1]);
        }
        done += n;
    }
}

inline Sound render(voices::VoiceBank& bank, const VoiceSet& set, double seconds, std::uint32_t block = 512) {
    Sound sound;
    renderInto(bank, set, static_cast<std::size_t>(seconds * kRate), sound, block);
    return sound;
}

// A fresh bank at 48 kHz playing `set` for `seconds`.
inline Sound renderFresh(const VoiceSet& set, double seconds, const voices::BankSetup& setup = {}) {
    voices::VoiceBank bank(kRate, setup);
    return render(bank, set, seconds);
}

// Slots past the list stay value-initialised. The copy checks no bounds, so the list must not be
// longer than the set.
inline VoiceSet setOf(std::initializer_list<Voice> list) {
    VoiceSet set{};
    std::copy(list.begin(), list.end(), set.begin());
    return set;
}

inline Voice tone(double carrier, double beat, double amplitude, Wave wave = Wave::sine) {
    // The closing 1 is the serial, the same for every voice built here, so a test must change it
    // to make an otherwise equal voice start afresh.
    return {Kind::tone, wave, voices::kNoTable, carrier, beat, amplitude, 1};
}

inline Voice voiceOf(Kind kind, double carrier, double beat, double amplitude, Wave wave = Wave::sine) {
    return {kind, wave, voices::kNoTable, carrier, beat, amplitude, 1};
}

// Samples [from, to) in seconds.
inline double rms(const std::vector<double>& x, double from, double to) {
    // The range must hold at least one sample and end within x; an empty one divides zero by zero.
    const auto begin = static_cast<std::size_t>(from * kRate), end = static_cast<std::size_t>(to * kRate);
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / double(end - begin));
}

inline double peak(const std::vector<double>& x, double from, double to) {
    const auto begin = static_cast<std::size_t>(from * kRate), end = static_cast<std::size_t>(to * kRate);
    double most = 0;
    for (std::size_t i = begin; i < end; ++i) most = std::max(most, std::fabs(x[i]));
    return most;
}

inline double db(double ratio) { return 20 * std::log10(ratio); }

inline std::vector<double> slice(const std::vector<double>& x, double from, double to) {
    return {x.begin() + static_cast<std::ptrdiff_t>(from * kRate), x.begin() + static_cast<std::ptrdiff_t>(to * kRate)};
}

}  // namespace voices_test
