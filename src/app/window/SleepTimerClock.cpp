#include "app/window/SleepTimerClock.h"

#include "app/window/WindowSeen.h"
#include "platform/toolkit/SteadyLabel.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QSpinBox>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace {

using Duration = toolkit::TimerService::Duration;

Duration minutesOf(const QSpinBox& field) { return std::chrono::minutes(std::max(field.value(), 0)); }

void showText(QLabel& label, const QString& text) {
    if (toolkit::setTextIfNew(label, text)) label.setAccessibleDescription(text);
}

}  // namespace

SleepTimerClock::SleepTimerClock(const SleepTimerClockWidgets& widgets) : widgets_(widgets) {
    QObject::connect(widgets_.startTrigger, &QAbstractButton::clicked, this, [this] { timerStarted(); });
    QObject::connect(widgets_.pauseTrigger, &QAbstractButton::clicked, this, [this] { timerPaused(); });
    QObject::connect(widgets_.minutes, &QSpinBox::valueChanged, this, [this] {
        if (state_ == State::stopped) show();
    });
    widgets_.startTrigger->installEventFilter(this);
    toolkit::holdSizeFor(*widgets_.timeLeft, {timeLeftText(std::chrono::hours(12))});
    toolkit::holdSizeFor(*widgets_.stopsAt, {QStringLiteral("stops at 00:00"), QStringLiteral("paused")});
    show();
}

SleepTimerClock::~SleepTimerClock() { ticks_.invalidate(); }

QString SleepTimerClock::timeLeftText(std::chrono::nanoseconds left) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(std::max(left, std::chrono::nanoseconds::zero()));
    const long long total = seconds.count();
    const auto two = [](long long n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString minutesAndSeconds = two(total / 60 % 60) + u':' + two(total % 60);
    if (total < 3600) return minutesAndSeconds;
    return QString::number(total / 3600) + u':' + minutesAndSeconds;
}

// The controller has just read the same field for its stop timer.
void SleepTimerClock::timerStarted() {
    const Duration length = minutesOf(*widgets_.minutes);
    stopAt_ = toolkit::TimerServiceNow() + length;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
    stopsAtClock_ = QDateTime::currentDateTime().addSecs(seconds.count());
    state_ = State::running;
    scheduleTick();
    show();
}

// Whenever the whole seconds left change; the end itself comes from the
// start button.
void SleepTimerClock::scheduleTick() {
    ticks_.invalidate();
    Duration next = left() % std::chrono::seconds(1);
    if (next == Duration::zero()) next = std::chrono::seconds(1);
    ticks_ = toolkit::Timer::scheduledTimerWithTimeInterval(std::chrono::duration<double>(next).count(), this,
                                                            &SleepTimerClock::tick, nullptr, false);
}

// The controller has just ended its timer, and the start button has told.
void SleepTimerClock::timerPaused() {
    if (state_ == State::running) held_ = left();
    state_ = State::paused;
    show();
}

// The controller enables its start button again once its timer has ended,
// however it ended (run out, paused, its handlers called): the time left is
// taken then, for a pause to hold.
void SleepTimerClock::timerEnded() {
    if (state_ != State::running) return;
    held_ = left();
    ticks_.invalidate();
    state_ = State::stopped;
    show();
}

// Unseen, the clock stops ticking (a night under a hidden window wakes
// nothing for it); showing the window starts it again.
void SleepTimerClock::tick(toolkit::Object*) {
    if (!windowSeen(*widgets_.timeLeft)) return;
    scheduleTick();
    show();
}

SleepTimerClock::Duration SleepTimerClock::left() const {
    switch (state_) {
    case State::running: return std::max(stopAt_ - toolkit::TimerServiceNow(), Duration::zero());
    case State::paused: return held_;
    case State::stopped: break;
    }
    return minutesOf(*widgets_.minutes);
}

void SleepTimerClock::show() {
    watchWindow();
    if (!windowSeen(*widgets_.timeLeft)) return;
    showText(*widgets_.timeLeft, timeLeftText(left()));
    switch (state_) {
    case State::running:
        showText(*widgets_.stopsAt, "stops at " + stopsAtClock_.toString(QStringLiteral("HH:mm")));
        break;
    case State::paused: showText(*widgets_.stopsAt, QStringLiteral("paused")); break;
    case State::stopped: showText(*widgets_.stopsAt, QString()); break;
    }
}

// Besides the start button's: showing, hiding and minimising reach the
// top-level widget, being covered or uncovered only its window system
// handle. The panel may be put into a frame after this clock is made, so
// the top level is looked up again.
bool SleepTimerClock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widgets_.startTrigger) {
        if (event->type() == QEvent::EnabledChange && widgets_.startTrigger->isEnabled()) timerEnded();
        return false;
    }
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        if (state_ == State::running && !ticks_.isValid() && windowSeen(*widgets_.timeLeft)) scheduleTick();
        show();
        break;
    default: break;
    }
    return false;
}

void SleepTimerClock::watchWindow() {
    QWidget* window = widgets_.timeLeft->window();
    if (window != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        window->installEventFilter(this);
        watchedWindow_ = window;
    }
    QWindow* handle = window->windowHandle();
    if (handle && handle != watchedHandle_) {
        if (watchedHandle_) watchedHandle_->removeEventFilter(this);
        handle->installEventFilter(this);
        watchedHandle_ = handle;
    }
}
