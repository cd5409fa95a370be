#pragma once
// The engine on the PulseAudio driver, on a sound server of the test's own.

#include "tests/soundcheck/EngineOnServer.h"
#include "platform/audio/pulse/PulseAudioDriver.h"

using StreamEnd = PulseAudioDriver::StreamEnd;

// A class rather than an alias, so that the shared typed cases name it briefly.
class OnPulseServer : public EngineOnPrivateServer<PulseAudioDriver> {};
