/*
 * Builds the expected setup text from the two values that vary; the fixed lines agree: 2 channels
 * of 32 bits make 8 bytes per frame.
 */
#include "tests/support/SetupLines.h"

namespace testing_support {

std::string setupLines(unsigned bufferBytes, unsigned sampleRate) {
    return "deviceBufferSize = " + std::to_string(bufferBytes) + "\n" +
           "mSampleRate = " + std::to_string(sampleRate) + "\n" +
           "mFormatFlags = 00000009\n"
           "mBytesPerPacket = 8\n"
           "mFramesPerPacket = 1\n"
           "mChannelsPerFrame = 2\n"
           "mBytesPerFrame = 8\n"
           "mBitsPerChannel = 32\n";
}

}  // namespace testing_support
