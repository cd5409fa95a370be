#pragma once
// The application's timer service: one single-shot QTimer armed for the
// earliest deadline on the steady clock. A QTimer's interval is a 32-bit count
// of milliseconds (about 24.8 days), so a longer wait is taken in steps of at
// most `longestWait`, each re-armed from the clock, and nothing runs early.

#include "platform/toolkit/Timer.h"

#include <chrono>
#include <memory>

namespace toolkit {

class QtTimerService final : public TimerService {
public:
    explicit QtTimerService(std::chrono::milliseconds longestWait = std::chrono::hours(24));
    ~QtTimerService() override;

private:
    struct Impl;

    Duration now() const override;
    void nextDeadlineChanged() override;

    std::unique_ptr<Impl> impl_;
};

}  // namespace toolkit
