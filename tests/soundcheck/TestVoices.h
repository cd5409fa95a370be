#pragma once
// The settings the end-to-end test plays and the sound figures are taken
// with: two voices and the noise at distinct levels.

#include "engine/Sinewave.h"

// Voice one 200 Hz / offset 10 Hz / 0.3, voice two 300 Hz / 4 Hz / 0.2, noise 0.5.
inline void setTestVoices(Sinewave& engine) {
    engine.setFreqVal(200);
    engine.setPanVal(10);
    engine.setAmpVal(0.3);
    engine.setFreqValTwo(300);
    engine.setPanValTwo(4);
    engine.setAmpValTwo(0.2);
    engine.setNoiseVal(0.5);
}
