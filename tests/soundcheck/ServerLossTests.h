/*
 * Type-parameterized GoogleTest cases that kill or freeze a fixture's private server, time the
 * engine calls made meanwhile, and then check that sound plays once a server answers again. One
 * suite loses the server under a playing stream, the other has it hung before a start or a setup.
 * Stream ends are counted by the driver, and captured stderr shows what was printed.
 */
#pragma once
// Losing the server while sound plays, or having it hang: the driver says so,
// nothing hangs or prints, and a later start plays once a server answers.
// The same cases for every real driver: a suite includes this in one file
// and instantiates ServerLoss over its fixture, an EngineOnPrivateServer.

#include "tests/soundcheck/EngineOnServer.h"
#include "platform/audio/StreamReport.h"

#include <string>

namespace server_loss {
// 'late' (kAudioStatusTimedOut): the server did not answer in time.
inline const std::string kTimedOutLine = "get kAudioHardwarePropertyDefaultOutputDevice error 1818326117\n";
}  // namespace server_loss

template <class OnServer>
class ServerLoss : public OnServer {};

TYPED_TEST_SUITE_P(ServerLoss);

// The count stays at 1 to the end, so neither the failed start nor the replay may report another
// end.
TYPED_TEST_P(ServerLoss, KilledServerEndsTheStreamAndALaterStartPlaysOnTheNewOne) {
    this->startPlaying();
    CapturedStderr printed;
    this->server.kill();
    EXPECT_TRUE(this->streamEndsWithin(1.0)) << "the window would still show sound playing";
    EXPECT_EQ(this->driver.streamEndCount(), 1u);
    EXPECT_EQ(this->driver.lastStreamEnd(), StreamEnd::kServerWentAway);
    bool stopped = false;
    EXPECT_LT(this->secondsTaken([&] { stopped = this->engine.stop(); }), 1.0);
    EXPECT_TRUE(stopped) << "the stream ended with the server, and the stop should say so";
    EXPECT_FALSE(this->engine.start()) << "no server, yet sound plays";

    ASSERT_TRUE(this->server.start()) << this->server.why();
    this->playsAgain();
    EXPECT_EQ(this->driver.streamEndCount(), 1u);
    EXPECT_EQ(printed.text(), "");
}

// Either answer from the stop is accepted, as long as it comes within a second. If it was false,
// the stop is repeated after the thaw, before playing again.
TYPED_TEST_P(ServerLoss, HungServerCostsAStopThatAnswersInTime) {
    this->startPlaying();
    CapturedStderr printed;
    this->server.freeze();
    bool stopped = false;
    EXPECT_LT(this->secondsTaken([&] { stopped = this->engine.stop(); }), 1.0);
    this->server.thaw();
    this->sleepFor(0.3);
    if (!stopped) this->stopWithinASecond();
    this->playsAgain();
    EXPECT_EQ(this->driver.streamEndCount(), 0u) << "a server that hung and came back ended nothing";
    EXPECT_EQ(printed.text(), "");
}

REGISTER_TYPED_TEST_SUITE_P(ServerLoss, KilledServerEndsTheStreamAndALaterStartPlaysOnTheNewOne,
                            HungServerCostsAStopThatAnswersInTime);

// Kept apart from ServerLoss, so a driver's suite can instantiate either one without the other.
template <class OnServer>
class HungServer : public OnServer {};

TYPED_TEST_SUITE_P(HungServer);

TYPED_TEST_P(HungServer, HungServerCostsAStartThatAnswersInTime) {
    this->setupAndCapture();
    ASSERT_EQ(this->engine.initialized, 1);
    this->setTheVoices();
    CapturedStderr printed;
    this->server.freeze();
    // Starts as the opposite of what is expected, so the check below fails unless the call sets
    // it.
    bool started = true;
    EXPECT_LT(this->secondsTaken([&] { started = this->engine.start(); }), 1.0);
    EXPECT_FALSE(started) << "a hung server cannot have started the stream";
    this->server.thaw();
    this->playsAgain();
    EXPECT_EQ(printed.text(), "");
}

// The same engine is set up twice: the first attempt must leave it uninitialized, and the second,
// after the thaw, must print the usual setup lines.
TYPED_TEST_P(HungServer, HungServerAtSetupCostsOneLineAndALaterSetupWorks) {
    this->server.freeze();
    std::string printed;
    EXPECT_LT(this->secondsTaken([&] { printed = this->setupAndCapture(); }), 3.0);
    EXPECT_EQ(printed, server_loss::kTimedOutLine);
    EXPECT_EQ(this->engine.initialized, 0);
    this->server.thaw();
    EXPECT_EQ(this->setupAndCapture(), kSetupLinesAt48k);
    this->setTheVoices();
    this->playsAgain();
}

REGISTER_TYPED_TEST_SUITE_P(HungServer, HungServerCostsAStartThatAnswersInTime,
                            HungServerAtSetupCostsOneLineAndALaterSetupWorks);
