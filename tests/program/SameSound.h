#pragma once
// Whether two programs sound the same: the tone set the session reads at the
// first frame of every 512-frame block, over the whole of the shorter span
// given, and the voice bank's samples from a fresh start around chosen
// moments. Equal sets at every block make equal samples throughout, since
// the bank renders nothing else; the samples check that claim where it counts.

#include "program/Program.h"
#include "voices/VoiceBank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sound {

inline constexpr double kRate = 44100.0;
inline constexpr std::uint32_t kBlock = 512;

inline bool sameVoice(const voices::Voice& a, const voices::Voice& b) {
    return a.kind == b.kind && a.wave == b.wave && a.table == b.table && a.carrierHz == b.carrierHz &&
           a.beatHz == b.beatHz && a.amplitude == b.amplitude && a.serial == b.serial;
}

// Every block of `seconds` (the programs' length when shorter).
inline ::testing::AssertionResult sameSetsThroughout(const program::Program& a, const program::Program& b,
                                                     double seconds) {
    if (a.lengthSeconds() != b.lengthSeconds()) return ::testing::AssertionFailure() << "the lengths differ";
    if (a.lengthSeconds()) seconds = std::min(seconds, *a.lengthSeconds() + 1.0);
    for (std::uint64_t frame = 0; static_cast<double>(frame) / kRate < seconds; frame += kBlock) {
        const double t = static_cast<double>(frame) / kRate;
        const voices::VoiceSet x = a.voicesAt(t), y = b.voicesAt(t);
        for (std::size_t p = 0; p < x.size(); ++p)
            if (!sameVoice(x[p], y[p]))
                return ::testing::AssertionFailure() << "position " << p + 1 << " differs at " << t << " s: carrier "
                                                     << x[p].carrierHz << " / " << y[p].carrierHz << ", beat "
                                                     << x[p].beatHz << " / " << y[p].beatHz << ", amplitude "
                                                     << x[p].amplitude << " / " << y[p].amplitude;
    }
    return ::testing::AssertionSuccess();
}

// `seconds` of samples from the block at or before `from`, from a fresh bank.
inline std::vector<float> samples(const program::Program& program, double from, double seconds) {
    voices::VoiceBank bank(kRate, program.bankSetup());
    std::vector<float> out;
    std::vector<float> block(2 * kBlock);
    auto frame = static_cast<std::uint64_t>(std::max(0.0, from) * kRate) / kBlock * kBlock;
    for (const std::uint64_t end = frame + static_cast<std::uint64_t>(seconds * kRate); frame < end; frame += kBlock) {
        bank.render(program.voicesAt(static_cast<double>(frame) / kRate), block.data(), kBlock);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// A second of samples at the start and across each period's beginning.
inline ::testing::AssertionResult sameSamplesAroundChanges(const program::Program& a, const program::Program& b) {
    std::vector<double> moments{0.0};
    for (const program::Period& period : a.periods()) moments.push_back(period.startSeconds - 0.5);
    for (double t : moments)
        if (samples(a, t, 1.0) != samples(b, t, 1.0))
            return ::testing::AssertionFailure() << "the samples differ in the second from " << t << " s";
    return ::testing::AssertionSuccess();
}

}  // namespace sound
