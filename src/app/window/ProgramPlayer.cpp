#include "app/window/ProgramPlayer.h"

#include <chrono>

namespace {

double secondsSince(toolkit::TimerService::Duration start) {
    return std::chrono::duration<double>(toolkit::TimerServiceNow() - start).count();
}

}  // namespace

void ProgramPlayer::setProgram(std::optional<program::Program> chosen) {
    const bool wasDriving = driving();
    ticks_.invalidate();
    program_ = std::move(chosen);
    state_ = State::Idle;
    elapsed_ = 0.0;
    if (wasDriving && program_)
        play();
    else
        hooks_.changed();
}

void ProgramPlayer::play() {
    if (!program_ || driving()) return;
    state_ = State::Driving;
    startedAt_ = toolkit::TimerServiceNow();
    ticks_ = toolkit::Timer::scheduledTimerWithTimeInterval(kTickSeconds, this, &ProgramPlayer::tick, nullptr, true);
    driveAt(0.0);
}

void ProgramPlayer::stop() {
    if (driving()) finish(State::Stopped);
}

void ProgramPlayer::takeOver() {
    if (driving()) finish(State::TookOver);
}

// Whoever stopped the sound, the program does not start it again.
void ProgramPlayer::tick(toolkit::Object*) {
    if (!hooks_.soundPlaying()) {
        finish(State::SoundStopped);
        return;
    }
    const double seconds = secondsSince(startedAt_);
    const std::optional<double> length = program_->lengthSeconds();
    if (length && seconds >= *length) {
        elapsed_ = *length;
        finish(State::Ended);
        hooks_.stopSound();
        return;
    }
    driveAt(seconds);
}

void ProgramPlayer::driveAt(double seconds) {
    elapsed_ = seconds;
    hooks_.drive(program_->soundAt(seconds));
    hooks_.changed();
}

void ProgramPlayer::finish(State why) {
    ticks_.invalidate();
    state_ = why;
    hooks_.changed();
}
