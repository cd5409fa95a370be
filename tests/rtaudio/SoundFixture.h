#pragma once
// The engine on the RtAudio driver, on a sound server of the test's own.

#include "tests/soundcheck/EngineOnServer.h"
#include "platform/audio/rtaudio/RtAudioDriver.h"

using OnPrivateServer = EngineOnPrivateServer<RtAudioDriver>;
