#pragma once
// The engine on the PipeWire driver, on a PipeWire session of the test's own.

#include "tests/soundcheck/EngineOnServer.h"
#include "platform/audio/pipewire/PipeWireDriver.h"
#include "tests/soundcheck/PipeWireSession.h"

using StreamEnd = PipeWireDriver::StreamEnd;

class OnPipeWire : public EngineOnPrivateServer<PipeWireDriver, PrivatePipeWire> {};
