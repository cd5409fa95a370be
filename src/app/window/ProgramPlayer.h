#pragma once
// Plays a program by driving the window's controls: at Play it sets them to
// the program's start at once, then every tick to what the program sounds at
// the time since Play, on the timer service's clock. It stops driving when the
// person presses Stop, when they take a control over, when the sound stops by
// other means (the sleep timer), and at a program's end, where it stops the
// sound as Stop does. A program without an end holds its last set until then.
// No toolkit widgets: the window hands it what to call.

#include "program/Program.h"
#include "platform/toolkit/Timer.h"

#include <functional>
#include <optional>

class ProgramPlayer {
public:
    // Often enough that no step of a slide or fade is heard: the engine
    // smooths pitch and loudness over about 20 ms.
    static constexpr double kTickSeconds = 0.02;

    enum class State {
        Idle,          // nothing played since the program was chosen
        Driving,       // the program sets the controls
        Stopped,       // the person pressed Stop
        TookOver,      // the person moved a control
        SoundStopped,  // the sound stopped, not by the program nor by Stop
        Ended,         // the program reached its end and stopped the sound
    };

    struct Hooks {
        std::function<void(const program::Sound&)> drive;  // sets the controls as a person would
        std::function<bool()> soundPlaying;
        std::function<void()> stopSound;  // as the Stop button does
        std::function<void()> changed;    // the state or the position moved
    };

    explicit ProgramPlayer(Hooks hooks) : hooks_(std::move(hooks)) {}
    ProgramPlayer(const ProgramPlayer&) = delete;
    ProgramPlayer& operator=(const ProgramPlayer&) = delete;
    ~ProgramPlayer() { ticks_.invalidate(); }

    // Empty: no program, the controls are the person's. While the last one
    // drives, a new one takes over from its own start.
    void setProgram(std::optional<program::Program> chosen);
    const program::Program* program() const { return program_ ? &*program_ : nullptr; }

    // From the program's start; nothing without a program, nor while it
    // drives already (a second press must not lose the listener's place).
    void play();
    void stop();
    // A person moved a control while the program drove it.
    void takeOver();

    State state() const { return state_; }
    bool driving() const { return state_ == State::Driving; }
    // Since Play; held where driving stopped, the end for an ended program.
    double elapsedSeconds() const { return elapsed_; }

private:
    void tick(toolkit::Object*);
    void driveAt(double seconds);
    void finish(State why);

    Hooks hooks_;
    std::optional<program::Program> program_;
    State state_ = State::Idle;
    toolkit::TimerService::Duration startedAt_{};
    double elapsed_ = 0.0;
    toolkit::Timer ticks_;
};
