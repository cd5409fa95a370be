#pragma once
// The cases every real driver is held to alike, on a server of the test's
// own: the eight setup lines at the sink's rate, the two plays heard at the
// monitor, and the delivered levels. A suite includes this in one file and
// instantiates each typed suite over its fixture, an EngineOnPrivateServer:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, DriverSetup, AtDeviceRates<OnPulseServer>);
//   INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, EndToEnd, OnPulseServer);

#include "tests/soundcheck/DeviceRates.h"
#include "tests/soundcheck/EngineOnServer.h"
#include "platform/audio/StreamReport.h"

#include <gtest/gtest.h>

#include <string>

// The fixture on a server whose sink plays at Rate.
template <class OnServer, unsigned Rate>
class AtRate : public OnServer {
public:
    static constexpr unsigned kRate = Rate;

protected:
    void SetUp() override {
        this->sampleRate = Rate;
        OnServer::SetUp();
    }
};

template <class OnServer>
using AtDeviceRates = ::testing::Types<AtRate<OnServer, 48000>, AtRate<OnServer, 44100>, AtRate<OnServer, 96000>>;

inline std::string setupLinesAtRate(unsigned sampleRate) {
    for (const DeviceRate& row : kDeviceRates)
        if (row.sampleRate == sampleRate) return row.printed;
    ADD_FAILURE() << "no setup lines known at " << sampleRate << " Hz";
    return {};
}

template <class AtSomeRate>
class DriverSetup : public AtSomeRate {};

TYPED_TEST_SUITE_P(DriverSetup);

TYPED_TEST_P(DriverSetup, PrintsTheEightLinesOfTheStream) {
    EXPECT_EQ(this->setupAndCapture(), setupLinesAtRate(TypeParam::kRate));
    EXPECT_EQ(this->engine.initialized, 1);
    EXPECT_NE(this->engine.device, 0u);
}

REGISTER_TYPED_TEST_SUITE_P(DriverSetup, PrintsTheEightLinesOfTheStream);

template <class OnServer>
class EndToEnd : public OnServer {};

TYPED_TEST_SUITE_P(EndToEnd);

// What reaches the ear: the recording of the sink's monitor held against the
// tones the settings describe, the stops among them (PlayedSound.h).
TYPED_TEST_P(EndToEnd, TwoVoicesOverNoiseReachTheEarAsSetAndStopCleanly) {
    EXPECT_EQ(this->playTwiceRecorded(), kSetupLinesAt48k) << "only setup prints";
    expectTwoCleanPlays(this->recorder.samples());
    if constexpr (requires { this->driver.underflowCount(); }) {
        EXPECT_EQ(this->driver.underflowCount(), 0u);
    }
    EXPECT_EQ(this->driver.streamEndCount(), 0u);
    EXPECT_EQ(this->driver.lastStreamEnd(), StreamEnd::kNone);
}

TYPED_TEST_P(EndToEnd, DeliveredPeaksMatchTheSettingAndEndWithTheStream) {
    this->expectPeaksOfTheSettingUntilTheStop();
}

REGISTER_TYPED_TEST_SUITE_P(EndToEnd, TwoVoicesOverNoiseReachTheEarAsSetAndStopCleanly,
                            DeliveredPeaksMatchTheSettingAndEndWithTheStream);
