#pragma once
// What the sleep timer has left, beside its minutes field: the time to the
// stop as h:mm:ss or mm:ss, ticking each second while the timer runs, held
// while it is paused, and while it is stopped the length Start would give;
// and the local time it stops ("stops at 23:40", 24 h), "paused" while
// paused. While nobody can see the window the read-outs are left alone and
// their tick rests (the controller's timers run on); they catch up as soon
// as it shows.

#include "platform/toolkit/Timer.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QLabel;
class QSpinBox;

struct SleepTimerClockWidgets {
    QSpinBox* minutes;
    QLabel* timeLeft;
    QLabel* stopsAt;
    QAbstractButton* startTrigger;
    QAbstractButton* pauseTrigger;
};

class SleepTimerClock final : public QObject {
public:
    // Connect after the controller's actions, as the fade-out is: at the
    // stop, the controller's stop timer runs before this clock's tick.
    explicit SleepTimerClock(const SleepTimerClockWidgets& widgets);
    ~SleepTimerClock() override;
    SleepTimerClock(const SleepTimerClock&) = delete;
    SleepTimerClock& operator=(const SleepTimerClock&) = delete;

    // "1:05:00", "29:59", "00:00": whole seconds, a part second counted as one.
    static QString timeLeftText(std::chrono::nanoseconds left);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Duration = toolkit::TimerService::Duration;
    enum class State { stopped, running, paused };

    void timerStarted();
    void timerPaused();
    void timerEnded();
    void scheduleTick();
    void tick(toolkit::Object*);
    Duration left() const;
    void show();
    void watchWindow();

    SleepTimerClockWidgets widgets_;
    State state_ = State::stopped;
    Duration stopAt_{};
    Duration held_{};
    QDateTime stopsAtClock_;
    toolkit::Timer ticks_;
    // Either may go before this clock (a frame closed around the panel).
    QPointer<QObject> watchedWindow_;
    QPointer<QObject> watchedHandle_;
};
