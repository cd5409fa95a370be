#pragma once
// What the desktop's media keys and sound menu may ask of the player, and what
// they may read from it. The window implements it; no Qt here, so the window
// decides how each request is carried out.

class MediaPlayerControls {
public:
    virtual ~MediaPlayerControls();

    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    // Called from inside a bus call: end the event loop, do not destroy the
    // media player service here (its reply is still to be sent).
    virtual void quit() = 0;
    // Brings the window to the front.
    virtual void raise() = 0;
};
