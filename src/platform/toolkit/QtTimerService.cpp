#include "platform/toolkit/QtTimerService.h"

#include <QTimer>

#include <algorithm>

namespace toolkit {

struct QtTimerService::Impl {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::milliseconds longestWait;
    QTimer wakeUp;
};

QtTimerService::QtTimerService(std::chrono::milliseconds longestWait) : impl_(std::make_unique<Impl>()) {
    impl_->longestWait = std::clamp(longestWait, std::chrono::milliseconds(1),
                                    std::chrono::milliseconds(std::chrono::hours(24)));
    impl_->wakeUp.setSingleShot(true);
    impl_->wakeUp.setTimerType(Qt::PreciseTimer);  // a coarse timer may be 5 % off: 3 s in a minute
    QObject::connect(&impl_->wakeUp, &QTimer::timeout, [this] { runDueTimers(); });
}

QtTimerService::~QtTimerService() = default;

TimerService::Duration QtTimerService::now() const {
    return std::chrono::steady_clock::now() - impl_->start;
}

void QtTimerService::nextDeadlineChanged() {
    const auto deadline = nextDeadline();
    if (!deadline) {
        impl_->wakeUp.stop();
        return;
    }
    // Rounded up, so the wake-up never comes before the deadline; should it
    // come early all the same, nothing is due and the timer is armed again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now());
    impl_->wakeUp.start(std::clamp(wait, std::chrono::milliseconds(0), impl_->longestWait));
}

}  // namespace toolkit
