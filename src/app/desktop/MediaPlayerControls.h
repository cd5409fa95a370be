#pragma once
// What the desktop's media keys and sound menu may ask of the player, and what
// they may read from it. The window implements it; no Qt here, so the window
// decides how each request is carried out.

#include <cstdint>
#include <optional>

class MediaPlayerControls {
public:
    virtual ~MediaPlayerControls();

    virtual void play() = 0;
    virtual void stop() = 0;
    // A playing program pauses (Play goes on from its place); any other
    // sound stops, as it does by default.
    virtual void pause() { stop(); }
    virtual bool playing() const = 0;
    // Silent, with a program's place held for Play.
    virtual bool paused() const { return false; }
    // Called from inside a bus call: end the event loop, do not destroy the
    // media player service here (its reply is still to be sent).
    virtual void quit() = 0;
    // Brings the window to the front.
    virtual void raise() = 0;

    // While a program is chosen: its place, in microseconds from its start,
    // may be read and moved. Its length, for one with an end. By default
    // there is no program.
    virtual bool canSeek() const { return false; }
    virtual std::int64_t positionMicroseconds() const { return 0; }
    virtual std::optional<std::int64_t> lengthMicroseconds() const { return std::nullopt; }
    virtual void seekTo(std::int64_t) {}
};
