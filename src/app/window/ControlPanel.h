#pragma once
// The loaded window description: the window built from SinewaveWindow.ui, the
// one sound session, the one controller, and the toolkit adapters of the
// controls the controller's outlets point at. Loading connects every outlet and action;
// waking the controller is left to the caller. Beside the controller, the
// window keeps what is its own: each voice's read-out and band presets, the
// output level meter fed by the driver's levels, the sound's state on Play
// and Stop, the Program section, the sleep timer's fade-out and what it has
// left.
//
// Play opens the output device again before the controller's play when it
// could not be opened before (no server answered at wake-up; one may now).
// A stream that ends on its own (its server or its device went away) is
// followed by the controller's stop, so the next play starts afresh.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class StreamReport;
class ProgramSection;
class QWidget;
class SoundSession;
class SinewaveController;

// What the window says about the sound beyond its controls.
enum class SoundTrouble {
    none,
    noServer,        // the output device could not be opened: no sound server answered
    noDevice,        // a server answered, but its device could not be opened for the engine
    didNotStart,     // the last play started nothing
    serverWentAway,  // the sound stopped on its own: its server went away
    deviceWentAway,  // the sound stopped on its own: its device went away
};

struct SoundState {
    bool playing;
    SoundTrouble trouble;
};

class ControlPanel {
public:
    // The window as the description builds it, not yet connected.
    static std::unique_ptr<QWidget> createWindow();

    // Creates the session and the controller and connects them to the window's
    // controls. Every missing or mistyped control is named in `problems`, and
    // then nothing is connected and nullptr comes back. The meter shows
    // `levels` (not owned; nullptr: the meter stays silent).
    static std::unique_ptr<ControlPanel> connect(std::unique_ptr<QWidget> window,
                                                 std::vector<std::string>& problems,
                                                 StreamReport* levels = nullptr);
    static std::unique_ptr<ControlPanel> load(std::vector<std::string>& problems,
                                              StreamReport* levels = nullptr);

    ~ControlPanel();

    QWidget& window();
    SoundSession& session();
    SinewaveController& controller();
    // Its openFile and chooseFile open sequence files (the command line, a menu).
    ProgramSection& programs();

    // The sound as the window shows it, and a call to each listener whenever
    // that may have changed: play or stop pressed, the sound found stopped
    // (the sleep timer), a stream that ended on its own. A listener names
    // itself, so that it can leave (nullptr) before it goes.
    SoundState sound() const;
    void whenSoundChanges(const void* listener, std::function<void()> changed);

    struct Parts;  // what the panel holds, known to its source only

private:
    explicit ControlPanel(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};
