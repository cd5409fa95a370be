#pragma once
// The long buffer a window asks for while it is hidden: granted by the
// server whether asked for before the start or while sound plays, the sound
// still reaches the ear whole, a stop still ends it at once, and asking for
// the usual buffer again brings it back. The same cases for every driver
// with the choice: a suite includes this and instantiates LongBuffer over
// its fixture, an EngineOnPrivateServer, and EndToEnd over WithLongBuffer
// where the stop ramp continues the sound exactly.

#include "tests/soundcheck/DriverTests.h"
#include "tests/soundcheck/EngineOnServer.h"

#include <gtest/gtest.h>

// The fixture with the long buffer asked for before anything else. The
// queue is the driver's own here: what the long buffer asks for is long.
template <class OnServer>
class WithLongBuffer : public OnServer {
protected:
    void SetUp() override {
        this->server.keepClientsOwnLatency();
        // Recorded in 10 ms blocks, a PipeWire graph would play the long
        // buffer in 256-frame quanta (5 ms), and a client left waiting that
        // long for a busy core would leave a gap. Nothing plays beside a
        // hidden window, so the recording asks for no less than it does.
        if constexpr (decltype(this->server)::kRecordingSetsTheQuantum) this->recorder.askForBlocksOf(0.1);
        OnServer::SetUp();
        if (this->IsSkipped()) return;
        ASSERT_EQ(this->driver.preferLongBuffer(true), kAudioStatusOK);
    }
};

// What the server grants is the point here: each stream asks for its own.
template <class OnServer>
class LongBuffer : public OnServer {
protected:
    void SetUp() override {
        this->server.keepClientsOwnLatency();
        OnServer::SetUp();
    }

    // The server's answer may follow a cycle or two of the graph.
    bool grantedWithin(double seconds, bool (*enough)(UInt32)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!enough(this->driver.grantedBufferFrames()) && std::chrono::steady_clock::now() < deadline)
            this->sleepFor(0.005);
        return enough(this->driver.grantedBufferFrames());
    }
};

TYPED_TEST_SUITE_P(LongBuffer);

// At 48 kHz: the long buffer is at least 100 ms on PulseAudio, PipeWire's
// largest quantum (2048 frames by default, 43 ms); the usual one is under 30 ms.
inline bool isLong(UInt32 frames) { return frames >= 2048; }
inline bool isUsual(UInt32 frames) { return frames > 0 && frames <= 1440; }

TYPED_TEST_P(LongBuffer, AskedForWhilePlayingItIsGrantedAndAStopStillEndsTheSoundAtOnce) {
    this->startPlaying();
    EXPECT_TRUE(isUsual(this->driver.grantedBufferFrames())) << this->driver.grantedBufferFrames();
    ASSERT_EQ(this->driver.preferLongBuffer(true), kAudioStatusOK);
    const std::size_t heardBefore = this->recorder.soundingFrames();
    EXPECT_TRUE(this->recorder.waitForSound(heardBefore + this->frames(0.5), this->kHearingDeadline))
        << "the sound did not go on";
    // The recording's own short latency holds PipeWire's graph at a small quantum.
    this->recorder.stop();
    EXPECT_TRUE(this->grantedWithin(5.0, isLong)) << "granted " << this->driver.grantedBufferFrames();
    bool stopped = false;
    EXPECT_LT(this->secondsTaken([&] { stopped = this->engine.stop(); }), 0.15);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(this->driver.streamRunning());

    ASSERT_EQ(this->driver.preferLongBuffer(false), kAudioStatusOK);
    this->playsAgain();
    EXPECT_TRUE(this->grantedWithin(5.0, isUsual)) << "granted " << this->driver.grantedBufferFrames();
    EXPECT_EQ(this->driver.streamEndCount(), 0u);
}

REGISTER_TYPED_TEST_SUITE_P(LongBuffer, AskedForWhilePlayingItIsGrantedAndAStopStillEndsTheSoundAtOnce);
