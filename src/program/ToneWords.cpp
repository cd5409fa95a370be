// The words of a tone-set definition: which the two voices and the pink bed
// can play, and a reason for each the format knows that they cannot.

#include "common/ControlRanges.h"
#include "program/SequenceFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace program::detail {

namespace {

constexpr double kFullScaleAmplitude = 100.0;
// A voice's loudness control in format amplitude: loudness 4 peaks at 0.4.
constexpr double kLoudestToneAmplitude = controls::kLoudnessTenths.max * kAmplitudePerTenth;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool startsWith(std::string_view word, std::string_view prefix) { return word.substr(0, prefix.size()) == prefix; }

// Digits with an optional fraction: no sign, exponent, "inf" or "nan", so
// nothing but a plain decimal number gets through.
std::optional<double> readNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == 0) return std::nullopt;
    if (i < text.size()) {
        if (text[i] != '.') return std::nullopt;
        std::size_t j = i + 1;
        while (j < text.size() && isDigit(text[j])) ++j;
        if (j == i + 1 || j != text.size()) return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool checkAmplitude(double amplitude, std::string_view word, std::string& message) {
    if (amplitude <= kFullScaleAmplitude) return true;
    message = "amplitude " + number(amplitude) + " in " + quoted(word) + " is beyond 0-100";
    return false;
}

bool checkTone(const Tone& tone, std::string_view word, std::string& message) {
    if (!controls::kCarrierHz.contains(tone.carrierHz)) {
        message = "carrier " + number(tone.carrierHz) + " Hz in " + quoted(word) + " is outside the voices' " +
                  number(controls::kCarrierHz.min) + "-" + number(controls::kCarrierHz.max) + " Hz";
        return false;
    }
    if (!controls::kOffsetHz.contains(tone.offsetHz)) {
        message = "beat " + number(std::fabs(tone.offsetHz)) + " Hz in " + quoted(word) + " is beyond the voices' " +
                  number(controls::kOffsetHz.max) + " Hz";
        return false;
    }
    return checkAmplitude(tone.amplitude, word, message);
}

// C+B/A, C-B/A or C/A.
bool readTone(std::string_view word, Tone& tone, std::string& message) {
    if (word.find('@') != std::string_view::npos) {
        message = "isochronic tone " + quoted(word) + " is not supported";
        return false;
    }
    const std::size_t slash = word.find('/');
    const std::string_view head = word.substr(0, slash);
    const std::size_t sign = head.find_first_of("+-");
    const auto carrier = readNumber(head.substr(0, sign));
    const auto beat = sign == std::string_view::npos ? std::optional<double>(0.0) : readNumber(head.substr(sign + 1));
    const auto amplitude = slash == std::string_view::npos ? std::nullopt : readNumber(word.substr(slash + 1));
    if (!carrier || !beat || !amplitude) {
        message = "malformed tone " + quoted(word) + ": expected C+B/A, C-B/A or C/A";
        return false;
    }
    const bool rightHigher = sign != std::string_view::npos && head[sign] == '-';
    tone = {*carrier, rightHigher ? -*beat : *beat, *amplitude};
    return checkTone(tone, word, message);
}

// What the format has and this player has not.
bool refuseUnsupported(std::string_view word, std::string& message) {
    const std::size_t colon = word.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view prefix = word.substr(0, colon);
        if (prefix == "spin") message = "spinning noise " + quoted(word) + " is not supported";
        else if (startsWith(prefix, "wave")) message = "custom waveform " + quoted(word) + " is not supported";
        else message = "waveform prefix " + quoted(word.substr(0, colon + 1)) + " is not supported";
    } else if (startsWith(word, "bell")) {
        message = "bell " + quoted(word) + " is not supported";
    } else if (startsWith(word, "mix")) {
        message = "mixing in a sound file (" + quoted(word) + ") is not supported";
    } else if (startsWith(word, "white") || startsWith(word, "brown")) {
        message = std::string(word.substr(0, 5)) + " noise is not supported, only pink";
    } else {
        return false;
    }
    return true;
}

bool addPink(std::string_view word, ToneSet& set, std::string& message) {
    const auto amplitude = startsWith(word, "pink/") ? readNumber(word.substr(5)) : std::nullopt;
    if (!amplitude) {
        message = "malformed noise " + quoted(word) + ": expected pink/A";
        return false;
    }
    if (set.hasPink) {
        message = "a second pink noise in one set; there is one noise bed";
        return false;
    }
    set.hasPink = true;
    set.pinkAmplitude = *amplitude;
    return checkAmplitude(*amplitude, word, message);
}

bool addTone(std::string_view word, ToneSet& set, std::string& message) {
    Tone tone;
    if (!readTone(word, tone, message)) return false;
    if (set.tones.size() == kMaxTones) {
        message = "more than two tones in one set; there are two voices";
        return false;
    }
    set.tones.push_back(tone);
    return true;
}

bool addWord(std::string_view word, ToneSet& set, std::string& message) {
    if (word == "-") return true;
    if (refuseUnsupported(word, message)) return false;
    if (startsWith(word, "pink")) return addPink(word, set, message);
    if (isDigit(word.front())) return addTone(word, set, message);
    message = "unknown tone " + quoted(word);
    return false;
}

// Together the set reaches full scale at most, as the format scales it.
void scaleToFullScale(ToneSet& set) {
    double sum = set.pinkAmplitude;
    for (const Tone& tone : set.tones) sum += tone.amplitude;
    if (sum <= kFullScaleAmplitude) return;
    // Multiplied before divided, so an amplitude that is the whole sum comes out at
    // exactly full scale, not a rounding above it.
    set.pinkAmplitude = set.pinkAmplitude * kFullScaleAmplitude / sum;
    for (Tone& tone : set.tones) tone.amplitude = tone.amplitude * kFullScaleAmplitude / sum;
}

bool checkLoudness(const ToneSet& set, const std::vector<std::string_view>& words, std::string& message) {
    std::size_t next = 0;
    for (std::string_view word : words) {
        if (word == "-" || startsWith(word, "pink")) continue;
        const double amplitude = set.tones[next++].amplitude;
        if (amplitude <= kLoudestToneAmplitude) continue;
        message = "tone " + quoted(word) + " plays at amplitude " + number(amplitude) + "; a voice plays at most " +
                  number(kLoudestToneAmplitude);
        return false;
    }
    return true;
}

}  // namespace

bool readToneSet(const std::vector<std::string_view>& words, ToneSet& set, std::string& message) {
    if (words.empty()) {
        message = "set " + quoted(set.name) + " has nothing in it; write - for silence";
        return false;
    }
    for (std::string_view word : words)
        if (!addWord(word, set, message)) return false;
    scaleToFullScale(set);
    return checkLoudness(set, words, message);
}

std::string quoted(std::string_view word) {
    constexpr std::size_t kLongest = 40;
    std::string text = "'";
    for (char c : word.substr(0, kLongest)) text += (c > ' ' && c < 127) ? c : '?';
    if (word.size() > kLongest) text += "...";
    return text + "'";
}

}  // namespace program::detail
