#pragma once
// The engine on the RtAudio driver, on a sound server of the test's own.

#include "EngineOnServer.h"
#include "RtAudioDriver.h"

using OnPrivateServer = EngineOnPrivateServer<RtAudioDriver>;
