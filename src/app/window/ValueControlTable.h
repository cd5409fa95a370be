#pragma once
// The window's seven value controls, one row each: the slider and the field
// that echoes it (their object names in the window description), the
// controller's outlets for them, the action the slider sends, the range the
// slider is given and how its value becomes the engine's. The panel is wired
// from these rows alone.

#include "ControlRanges.h"
#include "SinewaveController.h"

#include <array>

struct ValueControlRow {
    const char* sliderName;
    const char* fieldName;
    toolkit::ValueControl* SinewaveController::*controlOutlet;
    toolkit::DisplayField* SinewaveController::*fieldOutlet;
    void (SinewaveController::*action)(toolkit::Object*);
    controls::Range range;
    double (*toEngine)(double controlValue);
};

// In the order the controller's wake-up sends them.
inline constexpr std::array<ValueControlRow, 7> kValueControls{{
    {"freqControl", "freqField", &SinewaveController::freqControl, &SinewaveController::freqField,
     &SinewaveController::setFreq, controls::kCarrierHz, controls::engineHertz},
    {"panControl", "panField", &SinewaveController::panControl, &SinewaveController::panField,
     &SinewaveController::setPan, controls::kOffsetHz, controls::engineHertz},
    {"ampControl", "ampField", &SinewaveController::ampControl, &SinewaveController::ampField,
     &SinewaveController::setAmp, controls::kLoudnessTenths, controls::engineLevel},
    {"freqControlTwo", "freqFieldTwo", &SinewaveController::freqControlTwo, &SinewaveController::freqFieldTwo,
     &SinewaveController::setFreqTwo, controls::kCarrierHz, controls::engineHertz},
    {"panControlTwo", "panFieldTwo", &SinewaveController::panControlTwo, &SinewaveController::panFieldTwo,
     &SinewaveController::setPanTwo, controls::kOffsetHz, controls::engineHertz},
    {"ampControlTwo", "ampFieldTwo", &SinewaveController::ampControlTwo, &SinewaveController::ampFieldTwo,
     &SinewaveController::setAmpTwo, controls::kLoudnessTenths, controls::engineLevel},
    {"noiseControl", "noiseField", &SinewaveController::noiseControl, &SinewaveController::noiseField,
     &SinewaveController::setNoise, controls::kNoiseTenths, controls::engineLevel},
}};
