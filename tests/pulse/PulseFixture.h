#pragma once
// The engine on the PulseAudio driver, on a sound server of the test's own.

#include "EngineOnServer.h"
#include "PulseAudioDriver.h"

using StreamEnd = PulseAudioDriver::StreamEnd;

using OnPulseServer = EngineOnPrivateServer<PulseAudioDriver>;
