#pragma once
// The player as the desktop sees it over MPRIS: the bus name
// org.mpris.MediaPlayer2.binaural_beats on the session bus, with the root and
// player interfaces at /org/mpris/MediaPlayer2. Media keys and sound menus
// play, pause, stop, seek, raise and quit through it and show what plays.
//
// Everything runs on the thread of Qt's event loop, which needs a
// QCoreApplication; no call waits on a client.

#include <memory>
#include <string>

class MediaPlayerControls;

class MediaPlayerService {
public:
    // `controls` must outlive the service.
    explicit MediaPlayerService(MediaPlayerControls& controls);
    ~MediaPlayerService();  // leaves the bus
    MediaPlayerService(const MediaPlayerService&) = delete;
    MediaPlayerService& operator=(const MediaPlayerService&) = delete;

    // Joins the session bus under the name; false, printing nothing, when
    // there is no session bus or another process holds the name. The window
    // then goes on without media keys.
    bool start();

    // The window calls this when what it shows may have changed; the bus
    // hears of it only when the status really changed since it last heard.
    void playbackChanged();
    // The window moved the program's place (not by playing on): Seeked.
    void positionMoved();
    // The track title: the chosen program's name, as UTF-8. Empty (and until
    // the first call): the player's own name. The bus hears of a change at once.
    void setTitle(const std::string& title);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
