#include "app/window/PlayState.h"

#include "app/window/OutputMeter.h"
#include "session/SoundSession.h"
#include "session/SinewaveController.h"

#include <QAbstractButton>

PlayState::PlayState(SoundSession& session, SinewaveController& controller, StreamReport* levels, OutputMeter& meter,
                     QAbstractButton& play, QAbstractButton& stop, Handlers handlers)
    : session_(session), controller_(controller), levels_(levels), meter_(meter), play_(play), stop_(stop),
      handlers_(std::move(handlers)), streamEndsSeen_(levels ? levels->streamEndCount() : 0), seenAgain_([this] {
          poll_.start(kPollMilliseconds);
          refresh();
      }) {
    poll_.setInterval(kPollMilliseconds);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        if (poll_.interval() == kAlongPollMilliseconds) poll_.setInterval(kPollMilliseconds);  // those ticks stopped
        refresh();
        pollSlowerWhileUnseen();
    });
    poll_.start();
    // Shown once now, so the greying is right before the first poll.
    shownPlaying_ = !playing();
    refresh();
}

bool PlayState::playing() const { return session_.playing(); }

void PlayState::refresh() {
    stopAfterStreamEnd();
    const bool now = playing();
    if (now == shownPlaying_) return;
    shownPlaying_ = now;
    // The keyboard focus of the button greyed moves over to the other.
    QAbstractButton& offered = now ? stop_ : play_;
    QAbstractButton& greyed = now ? play_ : stop_;
    offered.setEnabled(true);
    if (greyed.hasFocus()) offered.setFocus(Qt::OtherFocusReason);
    greyed.setEnabled(false);
    if (now) meter_.playPressed();
    if (handlers_.changed) handlers_.changed();
}

void PlayState::refreshAlong() {
    if (!poll_.isActive() || poll_.interval() == kUnseenPollMilliseconds) return;  // unseen: the slow poll stands
    poll_.start(kAlongPollMilliseconds);
    refresh();
}

void PlayState::pollSlowerWhileUnseen() {
    if (seenAgain_.waiting() || windowSeen(play_)) return;
    poll_.start(kUnseenPollMilliseconds);
    seenAgain_.wait(play_);
}

// Once for each stream that ended on its own: a stop that fails leaves the
// sound playing, and Stop stays there for the person to try again.
void PlayState::stopAfterStreamEnd() {
    if (!levels_) return;
    const std::uint64_t ends = levels_->streamEndCount();
    if (ends == streamEndsSeen_) return;
    streamEndsSeen_ = ends;
    if (playing() && !levels_->streamRunning()) controller_.stop(nullptr);
    if (handlers_.endedOnItsOwn) handlers_.endedOnItsOwn(levels_->lastStreamEnd());
}
