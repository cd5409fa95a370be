#include "app/window/SleepFade.h"

#include "session/SoundSession.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>

#include <algorithm>
#include <chrono>

namespace {

using Duration = toolkit::TimerService::Duration;
using Seconds = std::chrono::duration<double>;

// When the controller's stop timer falls due for a count of minutes, as the
// timer service reads its interval: none or fewer is due at once, and the
// longest count the field takes is capped as the service caps it.
Duration stopInterval(int minutes) {
    const double seconds = 60.0 * minutes;
    if (!(seconds > 0.0)) return Duration::zero();
    if (seconds >= Seconds(toolkit::TimerService::kLongestInterval).count())
        return toolkit::TimerService::kLongestInterval;
    return std::chrono::duration_cast<Duration>(Seconds(seconds));
}

void fillLengths(QComboBox& lengths) {
    lengths.clear();
    for (const int minutes : SleepFade::kLengthMinutes)
        lengths.addItem(minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes), minutes);
}

}  // namespace

SleepFade::SleepFade(const SleepFadeWidgets& widgets, SoundSession& session)
    : widgets_(widgets), session_(session), title_(widgets.timerBox->title()) {
    QObject::connect(widgets_.startTrigger, &QAbstractButton::clicked, widgets_.startTrigger,
                     [this] { timerStarted(); });
    QObject::connect(widgets_.pauseTrigger, &QAbstractButton::clicked, widgets_.pauseTrigger,
                     [this] { timerPaused(); });
    QObject::connect(widgets_.option, &QCheckBox::toggled, widgets_.option, [this](bool on) { optionChanged(on); });
    fillLengths(*widgets_.length);
    widgets_.length->setEnabled(widgets_.option->isChecked());
    QObject::connect(widgets_.length, &QComboBox::currentIndexChanged, widgets_.length, [this] { schedule(); });
}

SleepFade::~SleepFade() {
    begin_.invalidate();
    ticks_.invalidate();
}

double SleepFade::gain() const {
    if (!fading_) return 1.0;
    const double left = Seconds(stopAt_ - toolkit::TimerServiceNow()).count();
    return std::clamp(left / Seconds(stopAt_ - fadeFrom_).count(), 0.0, 1.0);
}

// The controller has just read the same field for its stop timer.
void SleepFade::timerStarted() {
    stopAt_ = toolkit::TimerServiceNow() + stopInterval(widgets_.minutes->value());
    timerRunning_ = true;
    schedule();
}

void SleepFade::timerPaused() {
    timerRunning_ = false;
    restore();
}

void SleepFade::optionChanged(bool on) {
    widgets_.length->setEnabled(on);
    if (on)
        schedule();
    else
        restore();
}

SleepFade::Duration SleepFade::length() const {
    const int minutes = widgets_.length->currentData().toInt();
    return std::chrono::minutes(minutes > 0 ? minutes : kLengthMinutes.front());
}

// The chosen time before the stop, or from now when less is left: so a
// timer shorter than its fade, or the option turned on (or lengthened) late,
// fades over all the time there is instead of starting part-way down.
void SleepFade::schedule() {
    restore();
    if (!timerRunning_ || !widgets_.option->isChecked()) return;
    const Duration now = toolkit::TimerServiceNow();
    fadeFrom_ = std::max(now, stopAt_ - length());
    if (stopAt_ <= fadeFrom_) return;  // the stop is due at once: nothing to fade over
    if (fadeFrom_ == now)
        begin(nullptr);
    else
        begin_ = toolkit::Timer::scheduledTimerWithTimeInterval(Seconds(fadeFrom_ - now).count(), this,
                                                                &SleepFade::begin, nullptr, false);
}

// The controller enables its start button again once its timer has ended,
// however it ended: then there is no stop to fade towards.
bool SleepFade::timerEnded() const { return widgets_.startTrigger->isEnabled(); }

void SleepFade::begin(toolkit::Object*) {
    if (timerEnded()) {
        timerRunning_ = false;
        return;
    }
    fading_ = true;
    showFading(true);
    ticks_ = toolkit::Timer::scheduledTimerWithTimeInterval(kTickSeconds, this, &SleepFade::tick, nullptr, true);
    session_.setGain(gain());
}

// At the stop time the controller's stop timer has run already (it was
// scheduled first); the levels go back to the settings for the next play.
// So they do when the timer ended otherwise.
// Should the sound still play (its stop failed), it plays as set, as it
// would with the option off.
void SleepFade::tick(toolkit::Object*) {
    if (!timerEnded() && toolkit::TimerServiceNow() < stopAt_) {
        session_.setGain(gain());
        return;
    }
    timerRunning_ = false;
    restore();
}

void SleepFade::restore() {
    begin_.invalidate();
    ticks_.invalidate();
    if (!fading_) return;
    fading_ = false;
    session_.setGain(1.0);
    showFading(false);
}

void SleepFade::showFading(bool on) {
    widgets_.timerBox->setTitle(on ? title_ + QStringLiteral(": fading out") : title_);
}
