#pragma once
// What the window shows of whether the sound plays: Play greyed while it
// plays, Stop greyed while it does not, the level meter polling from the
// moment it starts. The greying is the window's alone: the shortcuts still
// send both actions to the controller, which decides what they do.
//
// Whoever starts or stops the sound (the buttons, their shortcuts, the sleep
// timer, anything else that calls the controller), the state is read from the
// session: at once after each action the window sends, and a few times a
// second otherwise (once a second while the window is not seen, so a night
// with it minimised wakes the machine rarely; at once when it is seen
// again). A stream that ends on its own (the sound server or its
// device went away) stops the sound through the controller once, so what
// the buttons offer is what pressing them does. Whoever shows more of the
// sound (the frame's title and status line) is told of both.

#include "app/window/WindowSeen.h"
#include "platform/audio/StreamReport.h"

#include <QTimer>

#include <cstdint>
#include <functional>

class OutputMeter;
class QAbstractButton;
class SoundSession;
class SinewaveController;

class PlayState {
public:
    static constexpr int kPollMilliseconds = 200;
    static constexpr int kUnseenPollMilliseconds = 1000;
    static constexpr int kAlongPollMilliseconds = kPollMilliseconds * 3 / 2;

    struct Handlers {
        std::function<void(StreamEnd why)> endedOnItsOwn;  // after the stop
        std::function<void()> changed;                     // playing or not, as now shown
    };

    // `levels` may be nullptr (nothing to meter; no stream can end on its own).
    PlayState(SoundSession& session, SinewaveController& controller, StreamReport* levels, OutputMeter& meter,
              QAbstractButton& play, QAbstractButton& stop, Handlers handlers = {});
    PlayState(const PlayState&) = delete;
    PlayState& operator=(const PlayState&) = delete;

    // Reads the session and shows what it finds.
    void refresh();
    // A refresh now, from another tick that follows the sound (a program's):
    // the poll's own timer then waits half an interval longer, so the window
    // wakes once for both and the poll comes again only when those ticks stop.
    void refreshAlong();
    bool playing() const;

private:
    void stopAfterStreamEnd();
    void pollSlowerWhileUnseen();

    SoundSession& session_;
    SinewaveController& controller_;
    StreamReport* levels_;
    OutputMeter& meter_;
    QAbstractButton& play_;
    QAbstractButton& stop_;
    Handlers handlers_;
    std::uint64_t streamEndsSeen_;
    bool shownPlaying_ = false;
    QTimer poll_;
    SeenAgain seenAgain_;
};
