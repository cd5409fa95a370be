/*
 * Turns a voice into a line of text: words for its kind, a comma, then its level in percent.
 * describeVoice drops positions that sound nothing, kindWords picks the wording, and the helpers
 * before it print the numbers with their units. Nothing is kept between calls.
 */
#include "program/VoiceWords.h"

#include <cmath>
#include <cstdio>

namespace program {

namespace {

using voices::Kind;

// The format must take exactly one double; text beyond 47 characters is cut off.
std::string number(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string hertz(double value) { return number("%.1f Hz", value); }

// Percent of full scale, to a tenth below 1 %.
std::string level(double amplitude) {
    // An amplitude of 0.2 reads "20 %", and 0.005 reads "0.5 %".
    const double percent = amplitude * 100.0;
    return percent < 1.0 ? number("%.1f %%", percent) : number("%.0f %%", percent);
}

// Each name brings its own trailing space, so a sine, which goes unnamed, leaves no gap.
const char* waveName(voices::Wave wave) {
    switch (wave) {
    case voices::Wave::sine: return "";
    case voices::Wave::square: return "square ";
    case voices::Wave::triangle: return "triangle ";
    case voices::Wave::sawtooth: return "sawtooth ";
    }
    return "";
}

std::string tone(const voices::Voice& v) {
    const std::string wave = waveName(v.wave);
    // A negative table means none; table 3 reads " (wave03)".
    const std::string table = v.table >= 0 ? number(" (wave%02.0f)", static_cast<double>(v.table)) : "";
    if (v.beatHz == 0.0) return wave + "tone " + hertz(v.carrierHz) + table;
    // Half the beat goes to each side of the carrier, sign included: 200 Hz with a beat of -10
    // gives left 195.0, right 205.0.
    return wave + "binaural " + hertz(v.carrierHz) + table + ": left " + hertz(v.carrierHz + v.beatHz / 2) +
           ", right " + hertz(v.carrierHz - v.beatHz / 2);
}

// Here carrierHz is printed as microseconds, and the sign of the rate is dropped.
std::string spin(const char* noise, const voices::Voice& v) {
    return std::string(noise) + " spinning " + number("%.2f Hz", std::fabs(v.beatHz)) + number(", %.0f µs", v.carrierHz);
}

std::string kindWords(const voices::Voice& v) {
    switch (v.kind) {
    case Kind::none: return "";
    case Kind::tone: return tone(v);
    case Kind::isochronic:
        return std::string(waveName(v.wave)) + "isochronic " + hertz(v.carrierHz) + number(" pulsed %.2f Hz", std::fabs(v.beatHz));
    case Kind::white: return "white noise";
    case Kind::pink: return "pink noise";
    case Kind::brown: return "brown noise";
    case Kind::bell: return std::string(waveName(v.wave)) + "bell " + hertz(std::fabs(v.carrierHz));
    case Kind::spin: return spin("pink noise", v);
    case Kind::brownSpin: return spin("brown noise", v);
    case Kind::whiteSpin: return spin("white noise", v);
    case Kind::mix: return "soundscape";
    case Kind::mixSpin: return "soundscape spinning" + number(" %.2f Hz", std::fabs(v.beatHz));
    case Kind::mixPulse: return "soundscape pulsed" + number(" %.2f Hz", std::fabs(v.beatHz));
    case Kind::mixBeat: return "soundscape beating" + number(" %.2f Hz", std::fabs(v.beatHz));
    }
    return "";
}

}  // namespace

std::string describeVoice(const voices::Voice& voice) {
    // Written as a negation so that a NaN amplitude counts as silent too.
    if (voice.kind == Kind::none || !(voice.amplitude > 0.0)) return {};
    return kindWords(voice) + ", " + level(voice.amplitude);
}

}  // namespace program
