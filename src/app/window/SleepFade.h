#pragma once
// The sleep timer's fade-out, beside the controller's timer: while the
// option is on, the chosen time before the timer stops the sound (1, 5, 10,
// 15 or 30 minutes; all of a shorter timer) brings both voices' loudness and
// the noise down along a straight line to silence: a gain the session's feed
// applies to whatever sounds, the controls or a program. The controls keep
// their settings, so the next play sounds as set, and the stop itself is
// left to the timer. With the option off the gain stays 1; the length is
// kept for when it is turned on again.

#include "platform/toolkit/Timer.h"

#include <QString>

#include <array>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;
class SoundSession;

struct SleepFadeWidgets {
    QCheckBox* option;
    QComboBox* length;  // filled here: one entry a length, its minutes as data
    QGroupBox* timerBox;  // its title says when the sound is fading
    QSpinBox* minutes;
    QAbstractButton* startTrigger;
    QAbstractButton* pauseTrigger;
};

class SleepFade {
public:
    static constexpr std::array<int, 5> kLengthMinutes{1, 5, 10, 15, 30};
    // Often enough that the fall is a smooth one (the engine does not smooth the noise).
    static constexpr double kTickSeconds = 0.02;

    // Connect after the controller's actions: the fade's timers must be
    // scheduled after the controller's stop timer, so at the last moment the
    // stop runs first.
    SleepFade(const SleepFadeWidgets& widgets, SoundSession& session);
    SleepFade(const SleepFade&) = delete;
    SleepFade& operator=(const SleepFade&) = delete;
    ~SleepFade();

    bool fading() const { return fading_; }
    // What the levels are scaled by: 1 outside the fade.
    double gain() const;

private:
    using Duration = toolkit::TimerService::Duration;

    void timerStarted();
    void timerPaused();
    void optionChanged(bool on);
    Duration length() const;
    void schedule();
    bool timerEnded() const;
    void begin(toolkit::Object*);
    void tick(toolkit::Object*);
    void restore();
    void showFading(bool on);

    SleepFadeWidgets widgets_;
    SoundSession& session_;
    bool timerRunning_ = false;
    Duration fadeFrom_{};
    Duration stopAt_{};
    bool fading_ = false;
    QString title_;  // the timer box's own
    toolkit::Timer begin_;
    toolkit::Timer ticks_;
};
