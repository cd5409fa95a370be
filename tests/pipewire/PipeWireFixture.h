#pragma once
// The engine on the PipeWire driver, on a PipeWire session of the test's own.

#include "EngineOnServer.h"
#include "PipeWireDriver.h"
#include "PipeWireSession.h"

using StreamEnd = PipeWireDriver::StreamEnd;

class OnPipeWire : public EngineOnPrivateServer<PipeWireDriver, PrivatePipeWire> {};
