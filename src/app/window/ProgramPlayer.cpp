/*
 * Moves one program between silent and driving, and keeps the session, two timers and the held
 * position in step with that. While driving, the position is read from the session, and a
 * repeating tick copies it into heldSeconds_; otherwise heldSeconds_ is the position. The paths
 * that end a run go through finish(), which settles position, timers and state before the hook
 * hears of it.
 */
#include "app/window/ProgramPlayer.h"

#include "session/SoundSession.h"
#include "voices/MixInput.h"

#include <algorithm>
#include <cmath>

namespace {

// Once the expected end has come, asked again about every engine block.
constexpr double kEndRecheckSeconds = 0.01;

}  // namespace

ProgramPlayer::~ProgramPlayer() {
    ticks_.invalidate();
    end_.invalidate();
}

void ProgramPlayer::setProgram(std::optional<program::Program> chosen, std::shared_ptr<voices::MixInput> soundscape) {
    const bool wasDriving = driving();
    ticks_.invalidate();
    end_.invalidate();
    program_ = chosen ? std::make_shared<const program::Program>(std::move(*chosen)) : nullptr;
    soundscape_ = program_ ? std::move(soundscape) : nullptr;
    state_ = State::Idle;
    heldSeconds_ = 0.0;
    // The state is Idle and the held time 0 by now, so play() does not return early and begins at
    // the new program's start.
    if (wasDriving && program_) {
        play();
        return;
    }
    if (wasDriving) session_.stopProgram();
    hooks_.changed();
}

void ProgramPlayer::replaceKeepingPosition(program::Program changed, std::shared_ptr<voices::MixInput> soundscape) {
    if (!driving()) {
        // Paused or moved, the next Play still goes on from the same place.
        const State held = state_;
        // setProgram() resets both to Idle and 0, so they are saved first; a stopped or ended
        // program stays reset.
        const double at = heldSeconds_;
        setProgram(std::move(changed), std::move(soundscape));
        if (held == State::Paused || held == State::TookOver) {
            state_ = held;
            heldSeconds_ = at;
            hooks_.changed();
        }
        return;
    }
    // Read before program_ is replaced: playedSeconds() compares the session's program with
    // program_, and after the swap would fall back to the last tick's time.
    const double seconds = playedSeconds();
    program_ = std::make_shared<const program::Program>(std::move(changed));
    soundscape_ = std::move(soundscape);
    session_.playProgram(program_, soundscape_, seconds);
    end_.invalidate();
    armEnd();
    hooks_.changed();
}

void ProgramPlayer::play() {
    if (!program_ || driving()) return;
    const double from = resumes() ? heldSeconds_ : 0.0;
    state_ = State::Driving;
    session_.playProgram(program_, soundscape_, from);
    scheduleTicks();
    armEnd();
    hooks_.changed();
}

// Stop while paused forgets the place: the next Play starts at the beginning.
void ProgramPlayer::stop() {
    if (driving()) {
        finish(State::Stopped);
    } else if (state_ == State::Paused && !pausing_) {
        state_ = State::Stopped;
        hooks_.changed();
    }
}

void ProgramPlayer::pause() {
    if (!driving()) return;
    finish(State::Paused);
    // The hook may come back into stop(), which would turn Paused into Stopped and lose the place.
    pausing_ = true;
    hooks_.stopSound();
    pausing_ = false;
}

void ProgramPlayer::takeOver() {
    if (!driving()) return;
    // The position is taken before the session lets the program go.
    finish(State::TookOver);
    session_.stopProgram();
}

void ProgramPlayer::seek(double seconds) {
    if (!program_ || std::isnan(seconds)) return;
    // With a length of 600, 700 becomes 600 and -5 becomes 0; without a length there is no upper
    // bound. NaN would pass through both comparisons, hence the check above.
    const double to = std::min(std::max(seconds, 0.0), program_->lengthSeconds().value_or(HUGE_VAL));
    if (driving()) {
        session_.seekProgram(to);
        end_.invalidate();
        armEnd();
    } else {
        heldSeconds_ = to;
        if (!resumes()) state_ = State::Paused;
    }
    hooks_.changed();
}

void ProgramPlayer::tickSlowly(bool slowly) {
    if (slowly == slowTicks_) return;
    slowTicks_ = slowly;
    if (driving()) scheduleTicks();
}

void ProgramPlayer::scheduleTicks() {
    ticks_.invalidate();
    ticks_ = toolkit::Timer::scheduledTimerWithTimeInterval(slowTicks_ ? kUnseenTickSeconds : kTickSeconds, this,
                                                            &ProgramPlayer::tick, nullptr, true);
}

double ProgramPlayer::elapsedSeconds() const { return driving() ? playedSeconds() : heldSeconds_; }

// A sound stopped by others has taken the program out of the session: then
// the time of the last tick stands.
double ProgramPlayer::playedSeconds() const {
    return session_.program() == program_.get() ? session_.programSeconds() : heldSeconds_;
}

// Whoever stopped the sound, the program does not start it again.
void ProgramPlayer::tick(toolkit::Object*) {
    heldSeconds_ = playedSeconds();
    if (!session_.playing()) {
        finish(State::SoundStopped);
        session_.stopProgram();
        return;
    }
    if (hooks_.ticked)
        hooks_.ticked();
    else
        hooks_.changed();
}

void ProgramPlayer::armEnd() {
    const std::optional<double> length = program_->lengthSeconds();
    if (!length) return;
    // At 590 of 600 seconds the timer waits 10; at 599.998 the 0.002 left is raised to 0.01, so a
    // lagging audio clock is not asked in a tight loop.
    const double left = std::max(*length - session_.programSeconds(), kEndRecheckSeconds);
    end_ = toolkit::Timer::scheduledTimerWithTimeInterval(left, this, &ProgramPlayer::endDue, nullptr, false);
}

void ProgramPlayer::endDue(toolkit::Object*) {
    if (!driving()) return;
    if (!session_.programEnded()) {
        armEnd();
        return;
    }
    // Holds the exact length rather than the clock's reading. The state is Ended before the sound
    // stops, so a stop() called from the hook changes nothing.
    finish(State::Ended, *program_->lengthSeconds());
    hooks_.stopSound();
}

void ProgramPlayer::finish(State why) { finish(why, playedSeconds()); }

void ProgramPlayer::finish(State why, double heldSeconds) {
    heldSeconds_ = heldSeconds;
    ticks_.invalidate();
    end_.invalidate();
    state_ = why;
    hooks_.changed();
}
