#include "PlayState.h"

#include "OutputLevels.h"
#include "OutputMeter.h"
#include "Sinewave.h"
#include "SinewaveController.h"

#include <QAbstractButton>

PlayState::PlayState(Sinewave& engine, SinewaveController& controller, OutputLevels* levels, OutputMeter& meter,
                     QAbstractButton& play, QAbstractButton& stop)
    : engine_(engine), controller_(controller), levels_(levels), meter_(meter), play_(play), stop_(stop),
      streamEndsSeen_(levels ? levels->streamEndCount() : 0) {
    poll_.setInterval(kPollMilliseconds);
    QObject::connect(&poll_, &QTimer::timeout, [this] { refresh(); });
    poll_.start();
    // Shown once now, so the greying is right before the first poll.
    shownPlaying_ = !playing();
    refresh();
}

bool PlayState::playing() const { return engine_.soundPlaying != 0; }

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
}

// Once for each stream that ended on its own: a stop that fails leaves the
// engine playing, and Stop stays there for the person to try again.
void PlayState::stopAfterStreamEnd() {
    if (!levels_) return;
    const std::uint64_t ends = levels_->streamEndCount();
    if (ends == streamEndsSeen_) return;
    streamEndsSeen_ = ends;
    if (playing() && !levels_->streamRunning()) controller_.stop(nullptr);
}
