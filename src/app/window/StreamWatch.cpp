#include "StreamWatch.h"

#include "Sinewave.h"

StreamWatch::StreamWatch(OutputLevels* levels, const Sinewave& engine, Handlers handlers)
    : levels_(levels), engine_(engine), handlers_(std::move(handlers)) {
    timer_.setInterval(kPollMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
}

void StreamWatch::playPressed() {
    if (watching() || !engine_.soundPlaying) return;
    endsSeen_ = endsSoFar();
    timer_.start();
}

// The end count first: a stream that ended on its own leaves the engine
// believing it plays until it is told to stop.
void StreamWatch::poll() {
    if (endsSoFar() != endsSeen_) {
        timer_.stop();
        handlers_.endedOnItsOwn(levels_->lastStreamEnd());
        return;
    }
    if (engine_.soundPlaying) return;
    timer_.stop();
    handlers_.stopped();
}
