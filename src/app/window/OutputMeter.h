#pragma once
// Feeds the two ears' level meters from the driver's delivered peaks, ten
// times a second and only while sound plays; while the window is not seen
// (hidden, minimised, covered) nothing is polled, and the first poll once it
// is seen again shows the peak of that time. The poll begins when play has
// started the driver's stream and ends at the first poll that finds it
// stopped, whoever stopped it (the stop button, the sleep timer); the meters
// then fall to silence. What the engine believes about playing is never asked.

#include "app/window/WindowSeen.h"

#include <QElapsedTimer>
#include <QTimer>

class LevelMeter;
class StreamReport;

class OutputMeter {
public:
    static constexpr int kPollMilliseconds = 100;  // the ballistics run per second: ten a second reads smoothly

    // Without levels (a driver that has no device to meter) the meters stay
    // silent and nothing is polled.
    OutputMeter(StreamReport* levels, LevelMeter& left, LevelMeter& right);
    OutputMeter(const OutputMeter&) = delete;
    OutputMeter& operator=(const OutputMeter&) = delete;

    // After play was pressed: polls from now on if the stream now runs.
    void playPressed();
    // Polling, or waiting for the window to be seen to poll again.
    bool polling() const { return timer_.isActive() || seenAgain_.waiting(); }
    // A poll now, from another tick that mirrors the sound (a program's): the
    // window is painted once for both. The meter's own poll then waits half
    // an interval longer, so it comes only when those ticks stop.
    void pollAlong();

private:
    void poll();

    StreamReport* levels_;
    LevelMeter& left_;
    LevelMeter& right_;
    QTimer timer_;
    QElapsedTimer sinceLastPoll_;
    SeenAgain seenAgain_;
};
