#pragma once
// What holds for a whole program and shapes how its voices sound: the
// isochronic envelope, the wave tables, the low-frequency boost, the final
// volume. The reader fills it from a file's options; the bank takes it once.

#include <array>
#include <vector>

namespace voices {

// The pulse envelope of every isochronic tone: start, duty, attack, release
// (fractions of a pulse cycle) and edge shape (0 hard, 1 linear, 2 smoothstep,
// 3 smootherstep).
struct IsochronicEnvelope {
    double start = 0.048493;
    double duty = 0.403014;
    double attack = 0.5;
    double release = 0.5;
    int edge = 2;
};

// One point of the boost curve: tones at `hertz` are multiplied by `factor`.
struct BoostPoint {
    double hertz = 0.0;
    double factor = 1.0;
};

inline constexpr int kWaveTables = 100;  // wave00 … wave99

struct BankSetup {
    IsochronicEnvelope isochronic;
    // The samples each waveNN line gave, as written; empty where none was defined.
    std::array<std::vector<double>, kWaveTables> waveTables;
    std::vector<BoostPoint> boost;  // in rising frequency; empty: no boost
    double volume = 1.0;            // multiplies the final mix
    // Off under -N: the sets were not scaled to 100, and the boosted tones are
    // not limited to full scale either.
    bool normalised = true;
    // A program none of whose sets has mix/ hears its soundscape at unity
    // throughout, beside the voices.
    bool soundscapeAtUnity = false;
};

}  // namespace voices
