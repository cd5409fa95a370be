#pragma once
// The window's side of the seven value controls, one row each beside its row
// of the common control table: the slider, the field that echoes it and the
// label beside the field (object names in the window description), the
// controller's outlets and action, what the control does (tooltip, screen
// reader) and for loudness and noise the peak the label shows in dBFS.

#include "session/SinewaveController.h"
#include "common/ControlTable.h"

#include <array>

struct ValueControlRow {
    controls::Control control;  // its row of the common table: range, start, steps, unit, conversion
    const char* sliderName;
    const char* fieldName;
    const char* labelName;
    toolkit::ValueControl* SinewaveController::*controlOutlet;
    toolkit::DisplayField* SinewaveController::*fieldOutlet;
    void (SinewaveController::*action)(toolkit::Object*);
    const char* help;
    double (*peakOf)(double controlValue);  // nullptr: the label shows the unit

    constexpr const controls::ControlRow& tableRow() const { return controls::row(control); }
};

namespace value_help {
inline constexpr const char* kCarrier = "The pitch both ears of the voice share before the offset splits it";
inline constexpr const char* kOffset =
    "The beat: the left ear sounds at carrier + offset/2, the right at carrier - offset/2; "
    "a negative offset puts the higher tone on the right";
inline constexpr const char* kLoudness = "How loud the voice is, in tenths of full scale; its peak shows beside it";
inline constexpr const char* kNoise = "How loud the pink noise is; its peak shows beside it";
}  // namespace value_help

// In the common table's order.
inline constexpr std::array<ValueControlRow, controls::kControlCount> kValueControls{{
    {controls::Control::carrier, "freqControl", "freqField", "freqUnit", &SinewaveController::freqControl,
     &SinewaveController::freqField, &SinewaveController::setFreq, value_help::kCarrier, nullptr},
    {controls::Control::offset, "panControl", "panField", "panUnit", &SinewaveController::panControl,
     &SinewaveController::panField, &SinewaveController::setPan, value_help::kOffset, nullptr},
    {controls::Control::loudness, "ampControl", "ampField", "ampUnit", &SinewaveController::ampControl,
     &SinewaveController::ampField, &SinewaveController::setAmp, value_help::kLoudness, controls::loudnessPeak},
    {controls::Control::carrierTwo, "freqControlTwo", "freqFieldTwo", "freqUnitTwo",
     &SinewaveController::freqControlTwo, &SinewaveController::freqFieldTwo, &SinewaveController::setFreqTwo,
     value_help::kCarrier, nullptr},
    {controls::Control::offsetTwo, "panControlTwo", "panFieldTwo", "panUnitTwo", &SinewaveController::panControlTwo,
     &SinewaveController::panFieldTwo, &SinewaveController::setPanTwo, value_help::kOffset, nullptr},
    {controls::Control::loudnessTwo, "ampControlTwo", "ampFieldTwo", "ampUnitTwo", &SinewaveController::ampControlTwo,
     &SinewaveController::ampFieldTwo, &SinewaveController::setAmpTwo, value_help::kLoudness,
     controls::loudnessPeak},
    {controls::Control::noise, "noiseControl", "noiseField", "noiseUnit", &SinewaveController::noiseControl,
     &SinewaveController::noiseField, &SinewaveController::setNoise, value_help::kNoise, controls::noisePeak},
}};

constexpr bool windowRowsFollowTheTable() {
    for (std::size_t i = 0; i < kValueControls.size(); ++i)
        if (controls::indexOf(kValueControls[i].control) != i) return false;
    return true;
}
static_assert(windowRowsFollowTheTable(), "window row i belongs to control i");
