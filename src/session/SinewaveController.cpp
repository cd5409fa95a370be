/*
 * Passes the window's control values to the sound session and runs the sleep timer. A value
 * handler reads its control, echoes the number to a field and hands it on, converted first for
 * loudness and noise. timerStart schedules one timer that stops the sound and another that lowers
 * the minutes shown; timerPause and doAlerm end both and swap the buttons back.
 */
#include "session/SinewaveController.h"

#include "common/ControlRanges.h"
#include "session/SoundSession.h"
#include "platform/toolkit/Timer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using toolkit::DisplayField;
using toolkit::Object;
using toolkit::Timer;
using toolkit::ValueControl;

namespace {

// The stop timer and the countdown timer. Weak handles: once a timer has
// ended the handle is inert, so using it after an invalidate or after the
// stop timer fired does nothing.
Timer timer;
Timer tmCount;

// Reads a value control and shows its value, unscaled, in its field.
double echo(const ValueControl* control, DisplayField* field) {
    const double value = control->doubleValue();
    field->setDoubleValue(value);
    return value;
}

// Widened, so no minute count the field can report overflows.
double stopIntervalSeconds(int minutes) { return static_cast<double>(std::int64_t{minutes} * 60); }

// Widened before subtracting, so the lowest int stays put instead of overflowing; 0 goes on to -1.
int oneLess(int minutes) {
    return static_cast<int>(std::max<std::int64_t>(std::int64_t{minutes} - 1, std::numeric_limits<int>::min()));
}

}  // namespace

void SinewaveController::awakeFromNib() {
    oscillator->setup();
    ampControl->window()->makeKeyAndOrderFront(this);
    // The handlers ignore their sender, so calling them here also fills the fields with the
    // starting values.
    setFreq(freqControl);
    setPan(panControl);
    setAmp(ampControl);
    setFreqTwo(freqControlTwo);
    setPanTwo(panControlTwo);
    setAmpTwo(ampControlTwo);
    setNoise(noiseControl);
}

void SinewaveController::run(Object*) { oscillator->start(); }

void SinewaveController::stop(Object*) { oscillator->stop(); }

void SinewaveController::setAmp(Object*) {
    oscillator->setAmpVal(controls::engineLevel(echo(ampControl, ampField)));
}

void SinewaveController::setAmpTwo(Object*) {
    oscillator->setAmpValTwo(controls::engineLevel(echo(ampControlTwo, ampFieldTwo)));
}

void SinewaveController::setFreq(Object*) { oscillator->setFreqVal(echo(freqControl, freqField)); }

void SinewaveController::setFreqTwo(Object*) {
    oscillator->setFreqValTwo(echo(freqControlTwo, freqFieldTwo));
}

void SinewaveController::setNoise(Object*) {
    oscillator->setNoiseVal(controls::engineLevel(echo(noiseControl, noiseField)));
}

void SinewaveController::setPan(Object*) { oscillator->setPanVal(echo(panControl, panField)); }

void SinewaveController::setPanTwo(Object*) { oscillator->setPanValTwo(echo(panControlTwo, panFieldTwo)); }

void SinewaveController::timerStart(Object*) {
    // Read once: editing the field later changes the count shown, not when the sound stops.
    const int minutes = timerDelay->intValue();
    timer = Timer::scheduledTimerWithTimeInterval(stopIntervalSeconds(minutes), this,
                                                  &SinewaveController::doAlerm, nullptr, false);
    tmCount = Timer::scheduledTimerWithTimeInterval(60.0, this, &SinewaveController::countDown,
                                                    nullptr, true);
    startTrigger->setEnabled(false);
    pauseTrigger->setEnabled(true);
}

// The field keeps the minutes left, and the next start counts from them afresh: 30 minutes paused
// after 90 seconds shows 29, so starting again waits 29 * 60 = 1740 seconds.
void SinewaveController::timerPause(Object*) {
    timer.invalidate();
    tmCount.invalidate();
    startTrigger->setEnabled(true);
    pauseTrigger->setEnabled(false);
}

void SinewaveController::doAlerm(Object*) {
    timer.invalidate();
    oscillator->stop();
    // Both timers fall due together at the end; ending the count and writing 0 leaves the field at
    // zero whichever ran first.
    tmCount.invalidate();
    timerDelay->setIntValue(0);
    startTrigger->setEnabled(true);
    pauseTrigger->setEnabled(false);
}

void SinewaveController::countDown(Object*) { timerDelay->setIntValue(oneLess(timerDelay->intValue())); }
