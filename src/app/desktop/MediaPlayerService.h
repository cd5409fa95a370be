#pragma once
// The player as the desktop sees it over MPRIS: the bus name
// org.mpris.MediaPlayer2.binaural_beats on the session bus, with the root and
// player interfaces at /org/mpris/MediaPlayer2. Media keys and sound menus
// play, stop, raise and quit through it and show what plays.
//
// Everything runs on the thread of Qt's event loop, which needs a
// QCoreApplication; no call waits on a client.

#include <memory>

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

    // The window calls these when what it shows changes; the bus hears of it
    // only when the status or the title really changed since it last heard.
    void playbackChanged();
    void titleChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
