/*
 * Carries the two channels' peaks from the stream to the meters on a repeating timer. Each poll
 * checks that the stream runs, then that the window is seen. A stopped stream waits for another
 * play; an unseen window restarts the timer through seenAgain_.
 */
#include "app/window/OutputMeter.h"

#include "app/window/LevelMeter.h"
#include "platform/audio/StreamReport.h"

OutputMeter::OutputMeter(StreamReport* levels, LevelMeter& left, LevelMeter& right)
    : levels_(levels), left_(left), right_(right), seenAgain_([this] {
          timer_.start(kPollMilliseconds);
          poll();
      }) {
    timer_.setInterval(kPollMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (timer_.interval() != kPollMilliseconds) timer_.setInterval(kPollMilliseconds);  // after a poll along
        poll();
    });
}

void OutputMeter::playPressed() {
    if (!levels_ || polling() || !levels_->streamRunning()) return;
    sinceLastPoll_.start();
    timer_.start();
}

void OutputMeter::pollAlong() {
    if (!timer_.isActive()) return;
    poll();
    // poll() may just have stopped the timer; an unconditional start would set it going again, 150
    // ms later.
    if (timer_.isActive()) timer_.start(kPollMilliseconds * 3 / 2);
}

void OutputMeter::poll() {
    // The time really passed, an unseen spell included, goes to the meters with the peaks.
    const double seconds = static_cast<double>(sinceLastPoll_.restart()) / 1000.0;
    if (!levels_->streamRunning()) {
        // The ramp's last buffers are not shown; the next play starts afresh.
        levels_->takePeak(0);
        levels_->takePeak(1);
        left_.fallToSilence();
        right_.fallToSilence();
        timer_.stop();
        return;
    }
    if (!windowSeen(left_)) {
        timer_.stop();
        seenAgain_.wait(left_);
        return;
    }
    const float left = levels_->takePeak(0);
    const float right = levels_->takePeak(1);
    left_.showPeak(left, seconds);
    right_.showPeak(right, seconds);
}

