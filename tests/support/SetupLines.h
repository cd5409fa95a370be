#pragma once
// The eight lines the engine's setup prints on standard error once it has
// opened a stream of two interleaved 32-bit float channels: the device's
// buffer size, then the stream format's fields.

#include <string>

namespace testing_support {

std::string setupLines(unsigned bufferBytes, unsigned sampleRate);

}  // namespace testing_support
