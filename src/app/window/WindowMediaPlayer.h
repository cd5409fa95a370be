#pragma once
// The window as the desktop's media player: the MPRIS service (app_desktop)
// over the window's own play and stop buttons and its Program section. A
// media key presses the button as a person would, so whatever follows a
// press follows (the controller's action, the level meter); Pause pauses a
// playing program (Play and PlayPause go on from its place) and stops any
// other sound. The status the bus reads is whether sound plays: the engine
// started and the driver's stream still running, so a stop by the sleep
// timer or a stream the sound server lost reads as stopped; silent with a
// program's place held, it reads as paused. While a program is chosen its
// place is the position, in microseconds, and Seek and SetPosition move it
// as the plot does; a program with an end gives its length. Raise brings the
// window up; Quit closes it as its close button does, so the process ends
// the same way. The track title is the program chosen in the Program
// section, by the name its choice shows; with None, the player's own name.

#include <memory>

class ControlPanel;

class WindowMediaPlayer {
public:
    // Joins the session bus when one answers; without one (or with another
    // window holding the name) the window goes on without media keys, and
    // nothing is printed. `panel` must outlive the player.
    explicit WindowMediaPlayer(ControlPanel& panel);
    ~WindowMediaPlayer();
    WindowMediaPlayer(const WindowMediaPlayer&) = delete;
    WindowMediaPlayer& operator=(const WindowMediaPlayer&) = delete;

    bool onBus() const;

    struct Impl;  // known to its source only

private:
    std::unique_ptr<Impl> impl_;
};
