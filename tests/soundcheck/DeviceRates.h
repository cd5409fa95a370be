#pragma once
// The sink rates a private server is started at, and the eight setup lines a
// driver must print there: buffers of about 10.7 ms, 512 frames at 48 kHz,
// 480 at 44.1, 1024 at 96.

#include "tests/support/SetupLines.h"

#include <ostream>
#include <string>

struct DeviceRate {
    const char* name;
    unsigned sampleRate;
    std::string printed;
};

inline void PrintTo(const DeviceRate& row, std::ostream* os) { *os << row.name; }

inline const DeviceRate kDeviceRates[] = {
    {"Rate48000", 48000, testing_support::setupLines(4096, 48000)},
    {"Rate44100", 44100, testing_support::setupLines(3840, 44100)},
    {"Rate96000", 96000, testing_support::setupLines(8192, 96000)},
};
