#pragma once
// A voice as a listener reads it in the window's list of what sounds now:
// "binaural 200 Hz: left 205.0 Hz, right 195.0 Hz, 20 %".

#include "voices/Voice.h"

#include <string>

namespace program {

// Empty for a silent or empty position.
std::string describeVoice(const voices::Voice& voice);

}  // namespace program
