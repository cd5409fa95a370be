#include "platform/toolkit/Timer.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

namespace {

TimerService* installedService = nullptr;

// Ids are unique across every service of the process, so a handle kept from
// one service never names a timer of the next.
std::uint64_t lastIssuedId = 0;

// Zero, negative and NaN intervals are due at once; very long ones are capped.
TimerService::Duration intervalFromSeconds(double seconds) {
    using Seconds = std::chrono::duration<double>;
    const double longest = Seconds(TimerService::kLongestInterval).count();
    if (!(seconds > 0.0)) return TimerService::Duration::zero();
    if (seconds >= longest) return TimerService::kLongestInterval;
    return std::chrono::duration_cast<TimerService::Duration>(Seconds(seconds));
}

}  // namespace

void TimerServiceInstall(TimerService* service) { installedService = service; }

TimerService::Duration TimerServiceNow() {
    return installedService ? installedService->currentTime() : TimerService::Duration::zero();
}

Timer Timer::schedule(double seconds, Handler handler, void* userInfo, bool repeats) {
    if (!installedService) return Timer();
    return Timer(installedService->schedule(intervalFromSeconds(seconds), std::move(handler),
                                            userInfo, repeats));
}

void Timer::invalidate() const {
    if (id_ != 0 && installedService) installedService->invalidate(id_);
}

bool Timer::isValid() const {
    return id_ != 0 && installedService && installedService->isScheduled(id_);
}

TimerService::~TimerService() {
    if (installedService == this) installedService = nullptr;
}

std::uint64_t TimerService::schedule(Duration interval, Timer::Handler handler, void* userInfo,
                                     bool repeats) {
    if (repeats) interval = std::max(interval, kShortestRepeat);
    const std::uint64_t id = ++lastIssuedId;
    timers_.push_back({id, now() + interval, interval, repeats, std::move(handler), userInfo});
    nextDeadlineChanged();
    return id;
}

void TimerService::invalidate(std::uint64_t id) {
    const auto removed = std::erase_if(timers_, [id](const Scheduled& t) { return t.id == id; });
    if (removed != 0) nextDeadlineChanged();
}

bool TimerService::isScheduled(std::uint64_t id) const {
    return std::any_of(timers_.begin(), timers_.end(), [id](const Scheduled& t) { return t.id == id; });
}

std::optional<TimerService::Duration> TimerService::nextDeadline() const {
    if (timers_.empty()) return std::nullopt;
    return std::min_element(timers_.begin(), timers_.end(),
                            [](const Scheduled& a, const Scheduled& b) { return a.deadline < b.deadline; })
        ->deadline;
}

std::vector<TimerService::Scheduled>::iterator TimerService::earliestDue(Duration at,
                                                                         std::uint64_t lastId) {
    auto earliest = timers_.end();
    for (auto t = timers_.begin(); t != timers_.end(); ++t) {
        if (t->deadline > at || t->id > lastId) continue;
        if (earliest == timers_.end() || t->deadline < earliest->deadline ||
            (t->deadline == earliest->deadline && t->id < earliest->id))
            earliest = t;
    }
    return earliest;
}

void TimerService::runDueTimers() {
    const Duration at = now();
    const std::uint64_t lastId = lastIssuedId;  // timers scheduled by a handler wait for the next pass
    for (auto due = earliestDue(at, lastId); due != timers_.end(); due = earliestDue(at, lastId)) {
        const Timer::Handler handler = due->handler;
        FiringTimer firing(Timer(due->id), due->userInfo);
        if (due->repeats) {
            // The next period on the grid of the first; periods the event loop
            // slept through are skipped, not run in a burst.
            due->deadline += due->interval;
            if (due->deadline <= at) due->deadline += ((at - due->deadline) / due->interval + 1) * due->interval;
        } else {
            timers_.erase(due);  // a one-shot has ended once it fires
        }
        handler(&firing);
    }
    nextDeadlineChanged();
}

}  // namespace toolkit
