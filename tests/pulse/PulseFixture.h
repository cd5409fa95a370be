#pragma once
// The engine on the PulseAudio driver, on a sound server of the test's own.

#include "ChildProcess.h"
#include "EngineOnServer.h"
#include "PulseAudioDriver.h"

#include <initializer_list>
#include <string>
#include <vector>

using StreamEnd = PulseAudioDriver::StreamEnd;

class OnPulseServer : public EngineOnPrivateServer<PulseAudioDriver> {
protected:
    // pactl on the test's own server; what it printed, or a failure.
    static std::string pactl(std::initializer_list<std::string> arguments) {
        std::vector<std::string> argv{"/usr/bin/pactl"};
        argv.insert(argv.end(), arguments);
        const testing_support::ChildResult result = testing_support::runChild(argv);
        EXPECT_EQ(result.exitCode, 0) << "pactl failed: " << result.err;
        return result.out;
    }

    // Waits, as a window polling the driver would, for the stream to end on
    // its own; false if it still runs after the seconds.
    bool streamEndsWithin(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (driver.streamRunning() && std::chrono::steady_clock::now() < deadline) sleepFor(0.005);
        return !driver.streamRunning();
    }
};
