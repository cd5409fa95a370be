#pragma once
// What one position of a program's tone set sounds at a moment: the reader's
// timeline says it, the voice bank plays it. Plain data, no state.

#include <array>
#include <cstddef>
#include <cstdint>

namespace voices {

// Up to sixteen voices sound at once, one per position of a tone set.
inline constexpr std::size_t kPositions = 16;

enum class Kind : std::uint8_t {
    none,        // an empty position: silence
    tone,        // binaural (beat != 0) or plain tone: left carrier + beat/2, right carrier - beat/2
    isochronic,  // carrier pulsed `beat` times a second, both ears
    white,
    pink,
    brown,
    bell,        // rings once, from `serial`'s change on
    spin,        // pink noise panned: carrier = width in microseconds, beat = spin rate in Hz
    brownSpin,
    whiteSpin,
    mix,         // the soundscape at `amplitude`
    mixSpin,     // the soundscape panned: carrier = width, beat = rate
    mixPulse,    // the soundscape pulsed `beat` times a second
    mixBeat,     // the soundscape shifted by -beat/2 left and +beat/2 right
};

enum class Wave : std::uint8_t { sine, square, triangle, sawtooth };

inline constexpr int kNoTable = -1;

struct Voice {
    Kind kind = Kind::none;
    Wave wave = Wave::sine;
    int table = kNoTable;    // a waveNN table shaping a tone's amplitude at |beat| Hz; kNoTable: none
    double carrierHz = 0.0;  // see Kind for what it holds beside a carrier
    double beatHz = 0.0;     // signed; see Kind
    double amplitude = 0.0;  // linear, 1.0 = full scale (A/100 after the set's normalisation and fades)
    // A voice whose serial changes at its position is a new one: its phases
    // and envelope start afresh (a bell rings again).
    std::uint32_t serial = 0;
};

using VoiceSet = std::array<Voice, kPositions>;

}  // namespace voices
