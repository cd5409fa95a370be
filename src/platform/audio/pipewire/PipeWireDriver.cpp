// The PipeWire driver: the shared driver shape over its libpipewire backend.

#include "platform/audio/pipewire/PipeWireDriver.h"

#include "platform/audio/pipewire/PipeWireConnection.h"

#include <memory>

PipeWireDriver::PipeWireDriver() : ServerDriver(std::make_unique<pipewire_driver::PipeWireConnection>()) {}

PipeWireDriver::ReportedLatency PipeWireDriver::reportedLatency() const {
    const auto& connection = static_cast<const pipewire_driver::PipeWireConnection&>(backend());
    return {connection.reportedDelay(), connection.reportedCycle()};
}
