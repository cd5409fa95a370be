#pragma once
// The window's seven value controls, one row each: the slider, the field that
// echoes it and the label beside the field (their object names in the window
// description), the controller's outlets for them, the action the slider
// sends, the range the slider is given and how its value becomes the engine's,
// the unit and what the control does (for its tooltip and a screen reader),
// and for loudness and noise the peak of full scale the setting reaches,
// which the label beside the field shows in dBFS. The panel is wired from
// these rows alone.

#include "common/ControlRanges.h"
#include "app/SinewaveController.h"

#include <array>

struct ValueControlRow {
    const char* sliderName;
    const char* fieldName;
    const char* labelName;
    toolkit::ValueControl* SinewaveController::*controlOutlet;
    toolkit::DisplayField* SinewaveController::*fieldOutlet;
    void (SinewaveController::*action)(toolkit::Object*);
    controls::Range range;
    double (*toEngine)(double controlValue);
    const char* unit;  // empty for loudness and noise, which count tenths of full scale
    const char* help;
    double (*peakOf)(double controlValue);  // nullptr: the label shows the unit
};

namespace value_help {
inline constexpr const char* kCarrier = "The pitch both ears of the voice share before the offset splits it";
inline constexpr const char* kOffset =
    "The beat: the left ear sounds at carrier + offset/2, the right at carrier - offset/2; "
    "a negative offset puts the higher tone on the right";
inline constexpr const char* kLoudness = "How loud the voice is, in tenths of full scale; its peak shows beside it";
inline constexpr const char* kNoise = "How loud the pink noise is; its peak shows beside it";
}  // namespace value_help

// In the order the controller's wake-up sends them.
inline constexpr std::array<ValueControlRow, 7> kValueControls{{
    {"freqControl", "freqField", "freqUnit", &SinewaveController::freqControl, &SinewaveController::freqField,
     &SinewaveController::setFreq, controls::kCarrierHz, controls::engineHertz, "Hz", value_help::kCarrier,
     nullptr},
    {"panControl", "panField", "panUnit", &SinewaveController::panControl, &SinewaveController::panField,
     &SinewaveController::setPan, controls::kOffsetHz, controls::engineHertz, "Hz", value_help::kOffset, nullptr},
    {"ampControl", "ampField", "ampUnit", &SinewaveController::ampControl, &SinewaveController::ampField,
     &SinewaveController::setAmp, controls::kLoudnessTenths, controls::engineLevel, "", value_help::kLoudness,
     controls::loudnessPeak},
    {"freqControlTwo", "freqFieldTwo", "freqUnitTwo", &SinewaveController::freqControlTwo,
     &SinewaveController::freqFieldTwo, &SinewaveController::setFreqTwo, controls::kCarrierHz, controls::engineHertz,
     "Hz", value_help::kCarrier, nullptr},
    {"panControlTwo", "panFieldTwo", "panUnitTwo", &SinewaveController::panControlTwo,
     &SinewaveController::panFieldTwo, &SinewaveController::setPanTwo, controls::kOffsetHz, controls::engineHertz,
     "Hz", value_help::kOffset, nullptr},
    {"ampControlTwo", "ampFieldTwo", "ampUnitTwo", &SinewaveController::ampControlTwo,
     &SinewaveController::ampFieldTwo, &SinewaveController::setAmpTwo, controls::kLoudnessTenths,
     controls::engineLevel, "", value_help::kLoudness, controls::loudnessPeak},
    {"noiseControl", "noiseField", "noiseUnit", &SinewaveController::noiseControl, &SinewaveController::noiseField,
     &SinewaveController::setNoise, controls::kNoiseTenths, controls::engineLevel, "", value_help::kNoise,
     controls::noisePeak},
}};
