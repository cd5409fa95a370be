#pragma once
// A timer service on a clock that only moves when told to, so an hour of
// timers runs in a moment and every deadline is met to the nanosecond.

#include "platform/toolkit/Timer.h"

namespace toolkit {

class ManualTimerService final : public TimerService {
public:
    ManualTimerService() = default;

    // Moves the clock forward by `by`, stopping at each deadline on the way to
    // run what is due then, as the event loop would.
    void advance(Duration by);
    // One pass of the event loop at the current time.
    void runOnePass() { runDueTimers(); }

    Duration elapsed() const { return now_; }

private:
    Duration now() const override { return now_; }
    void nextDeadlineChanged() override {}

    Duration now_{0};
};

}  // namespace toolkit
