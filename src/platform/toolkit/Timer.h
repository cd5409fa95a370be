#pragma once
// Timers on the main thread's event loop.
//
// A scheduled timer belongs to the installed TimerService, which keeps it
// until it is invalidated or, for a one-shot timer, until it has fired. The
// caller keeps only a Timer: a weak handle naming the timer by an id that is
// never reused. A handle on a timer that has ended is inert, so it can never
// dangle: invalidating through it, or through the null handle, does nothing.
//
// Relied on: a handler never runs inside the scheduling call; an interval of
// zero or less falls due at the next pass of the event loop; a repeating timer
// falls due at 1, 2, 3... intervals after it was scheduled; invalidate may be
// called from inside the timer's own handler.

#include "platform/toolkit/Object.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace toolkit {

class Timer {
public:
    Timer() = default;  // the null handle

    // Schedules a timer on the installed service and returns its handle; the
    // handler is later called on the target with the firing timer. With no
    // service installed nothing is scheduled and the null handle comes back.
    template <class Target>
    static Timer scheduledTimerWithTimeInterval(double seconds, Target* target,
                                                void (Target::*selector)(Object*), void* userInfo,
                                                bool repeats) {
        return schedule(
            seconds, [target, selector](Object* aTimer) { (target->*selector)(aTimer); }, userInfo,
            repeats);
    }

    // Once this returns the handler never runs again.
    void invalidate() const;
    // True while the timer is scheduled.
    bool isValid() const;

    friend bool operator==(const Timer&, const Timer&) = default;

private:
    friend class TimerService;
    using Handler = std::function<void(Object*)>;

    static Timer schedule(double seconds, Handler handler, void* userInfo, bool repeats);
    explicit Timer(std::uint64_t id) : id_(id) {}

    std::uint64_t id_ = 0;
};

// What a handler receives as its firing timer; valid for the handler's call.
class FiringTimer final : public Object {
public:
    FiringTimer(Timer timer, void* userInfo) : timer_(timer), userInfo_(userInfo) {}
    Timer timer() const { return timer_; }
    void* userInfo() const { return userInfo_; }

private:
    Timer timer_;
    void* userInfo_;
};

// Keeps the scheduled timers and runs the due ones; a subclass supplies the
// clock and the wake-up (a QTimer for the application, a hand-moved clock for
// tests). Main thread only.
class TimerService {
public:
    using Duration = std::chrono::nanoseconds;

    // Intervals beyond this are treated as this: no count of minutes the
    // window allows comes near it, and time points stay far from overflow.
    static constexpr Duration kLongestInterval = std::chrono::hours(24 * 365 * 100);
    // A repeating timer falls due at most this often, so a zero interval
    // cannot spin the event loop.
    static constexpr Duration kShortestRepeat = std::chrono::microseconds(100);

    TimerService() = default;
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;
    virtual ~TimerService();  // uninstalls itself if installed

    std::size_t scheduledCount() const { return timers_.size(); }
    // The clock deadlines are kept on.
    Duration currentTime() const { return now(); }

protected:
    // Time since some fixed start, never going back.
    virtual Duration now() const = 0;
    // Called whenever the earliest deadline may have changed.
    virtual void nextDeadlineChanged() = 0;

    std::optional<Duration> nextDeadline() const;
    // One pass of the event loop: runs, in deadline order (ties in the order
    // of scheduling), every timer due by now() that was scheduled before the
    // pass began.
    void runDueTimers();

private:
    friend class Timer;

    struct Scheduled {
        std::uint64_t id;
        Duration deadline;
        Duration interval;
        bool repeats;
        Timer::Handler handler;
        void* userInfo;
    };

    std::uint64_t schedule(Duration interval, Timer::Handler handler, void* userInfo, bool repeats);
    void invalidate(std::uint64_t id);
    bool isScheduled(std::uint64_t id) const;
    std::vector<Scheduled>::iterator earliestDue(Duration at, std::uint64_t lastId);

    std::vector<Scheduled> timers_;
};

// Non-owning; nullptr uninstalls. Main thread, before any timer is scheduled.
void TimerServiceInstall(TimerService* service);
// The installed service's clock, so what measures time on the main thread
// agrees with its timers (a hand-moved clock in tests); zero with none installed.
TimerService::Duration TimerServiceNow();

}  // namespace toolkit
