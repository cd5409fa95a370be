#pragma once
// The seven value controls as data, one row each, in the order the controller's
// wake-up sends them: what the settings, the renderer's options, the session
// and the window all need of a control. Rows point at nothing above this
// folder; the session adds each row's engine setter, the window its widgets.

#include "common/ControlRanges.h"

#include <array>
#include <cstddef>

namespace controls {

enum class Control : std::size_t { carrier, offset, loudness, carrierTwo, offsetTwo, loudnessTwo, noise };
inline constexpr std::size_t kControlCount = 7;

constexpr std::size_t indexOf(Control control) { return static_cast<std::size_t>(control); }

struct ControlRow {
    Control id;
    const char* option;       // the renderer's option, without its dashes
    const char* settingsKey;  // where the window remembers it
    Range range;         // in the control's unit
    double start;        // where the window and the renderer start
    int decimals;        // the control moves in steps of 10^-decimals
    double singleStep;   // an arrow key's step, in the control's unit
    double pageStep;     // a PageUp's
    const char* unit;    // "Hz"; empty for loudness and noise, which count tenths
    double (*toEngine)(double controlValue);
    const char* what;    // what it sets, in a few words
};

// Each control's value, indexed by indexOf.
using Values = std::array<double, kControlCount>;

inline constexpr std::array<ControlRow, kControlCount> kControls{{
    {Control::carrier, "freq", "voiceOne/carrier", kCarrierHz, 200.0, 1, 1.0, 10.0, "Hz", engineHertz,
     "voice one's carrier frequency"},
    {Control::offset, "offset", "voiceOne/offset", kOffsetHz, 10.0, 1, 0.1, 1.0, "Hz", engineHertz,
     "voice one's beat offset (left ear higher when positive)"},
    {Control::loudness, "loudness", "voiceOne/loudness", kLoudnessTenths, 1.5, 2, 0.1, 0.5, "", engineLevel,
     "voice one's loudness"},
    {Control::carrierTwo, "freq-two", "voiceTwo/carrier", kCarrierHz, 150.0, 1, 1.0, 10.0, "Hz", engineHertz,
     "voice two's carrier frequency"},
    {Control::offsetTwo, "offset-two", "voiceTwo/offset", kOffsetHz, 6.0, 1, 0.1, 1.0, "Hz", engineHertz,
     "voice two's beat offset"},
    {Control::loudnessTwo, "loudness-two", "voiceTwo/loudness", kLoudnessTenths, 1.0, 2, 0.1, 0.5, "",
     engineLevel, "voice two's loudness"},
    {Control::noise, "noise", "noise/level", kNoiseTenths, 3.0, 2, 0.1, 1.0, "", engineLevel,
     "pink-noise level (10 peaks at 0.2 of full scale)"},
}};

constexpr const ControlRow& row(Control control) { return kControls[indexOf(control)]; }

constexpr Values startValues() {
    Values values{};
    for (const ControlRow& r : kControls) values[indexOf(r.id)] = r.start;
    return values;
}

constexpr bool rowsInOrder() {
    for (std::size_t i = 0; i < kControls.size(); ++i)
        if (indexOf(kControls[i].id) != i) return false;
    return true;
}
static_assert(rowsInOrder(), "row i describes control i");

constexpr bool startsWithinRanges() {
    for (const ControlRow& r : kControls)
        if (!r.range.contains(r.start)) return false;
    return true;
}
static_assert(startsWithinRanges(), "every control starts inside its range");

}  // namespace controls
