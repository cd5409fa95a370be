// The PulseAudio driver: the shared driver shape over its libpulse backend.

#include "platform/audio/pulse/PulseAudioDriver.h"

#include "platform/audio/pulse/PulseConnection.h"

#include <memory>

PulseAudioDriver::PulseAudioDriver() : ServerDriver(std::make_unique<pulse_driver::PulseConnection>()) {}

std::uint64_t PulseAudioDriver::underflowCount() const {
    return static_cast<const pulse_driver::PulseConnection&>(backend()).underflows();
}
