#pragma once
// Watches the sound while it plays, a few times a second: whether the
// driver's stream ended on its own (its server or its device went away),
// and whether the sound stopped otherwise (the stop button, the sleep
// timer). Nothing is polled while the sound is silent.

#include "OutputLevels.h"

#include <QTimer>

#include <cstdint>
#include <functional>

class Sinewave;

class StreamWatch {
public:
    static constexpr int kPollMilliseconds = 100;  // a status line needs no more

    struct Handlers {
        std::function<void(StreamEnd why)> endedOnItsOwn;
        std::function<void()> stopped;
    };

    // Without levels (a driver that cannot tell), only stops are seen.
    StreamWatch(OutputLevels* levels, const Sinewave& engine, Handlers handlers);
    StreamWatch(const StreamWatch&) = delete;
    StreamWatch& operator=(const StreamWatch&) = delete;

    // After play was pressed: watches from now on if the engine now plays.
    void playPressed();
    bool watching() const { return timer_.isActive(); }

private:
    void poll();
    std::uint64_t endsSoFar() const { return levels_ ? levels_->streamEndCount() : 0; }

    OutputLevels* levels_;
    const Sinewave& engine_;
    Handlers handlers_;
    std::uint64_t endsSeen_ = 0;
    QTimer timer_;
};
