#pragma once
// Plays a program in the sound session and follows it. At Play the session
// sounds the program from its start, on the audio thread's clock of frames;
// ten times a second the player reads where the program stands (for the
// window to show) and notices a sound stopped by other means (the sleep
// timer). A one-shot timer at the program's expected end, re-armed while the
// audio clock is behind, stops the sound as Stop does once the session says
// the end is reached. It stops when the person presses Stop or takes a
// control over too. A program without an end holds its last set until then.
// No toolkit widgets: the window hands it what to call.

#include "program/Program.h"
#include "platform/toolkit/Timer.h"

#include <functional>
#include <memory>
#include <optional>

class SoundSession;
namespace voices {
class MixInput;
}

class ProgramPlayer {
public:
    // What the window shows of a playing program follows at most this often.
    static constexpr double kTickSeconds = 0.1;
    // While nobody can see the window: often enough to notice a sound
    // stopped by others, rarely enough to let the machine sleep.
    static constexpr double kUnseenTickSeconds = 1.0;

    enum class State {
        Idle,          // nothing played since the program was chosen
        Driving,       // the program sounds instead of the controls
        Stopped,       // the person pressed Stop
        TookOver,      // the person moved a control
        SoundStopped,  // the sound stopped, not by the program nor by Stop
        Ended,         // the program reached its end and stopped the sound
    };

    struct Hooks {
        std::function<void()> stopSound;  // as the Stop button does
        std::function<void()> changed;    // the state or the position moved
    };

    ProgramPlayer(SoundSession& session, Hooks hooks) : session_(session), hooks_(std::move(hooks)) {}
    ProgramPlayer(const ProgramPlayer&) = delete;
    ProgramPlayer& operator=(const ProgramPlayer&) = delete;
    ~ProgramPlayer();

    // Empty: no program, the controls are the person's. While the last one
    // plays, a new one takes over from its own start. `soundscape` plays its
    // -m file; the session keeps it as long as a run may read it.
    void setProgram(std::optional<program::Program> chosen, std::shared_ptr<voices::MixInput> soundscape = nullptr);
    const program::Program* program() const { return program_.get(); }

    // From the program's start; nothing without a program, nor while it
    // plays already (a second press must not lose the listener's place).
    void play();
    // Stop pressed: the sound's stop ends the program in the session.
    void stop();
    // A person moved a control while the program played: the session plays
    // the controls again (the window has handed it what they show).
    void takeOver();
    // Ticks once a second (kUnseenTickSeconds) instead of ten times, from
    // now on, while nobody can see the window.
    void tickSlowly(bool slowly);

    State state() const { return state_; }
    bool driving() const { return state_ == State::Driving; }
    // Since Play; held where playing stopped, the end for an ended program.
    double elapsedSeconds() const;
    // What the program sounds now.
    program::Sound sound() const { return program_->soundAt(elapsedSeconds()); }

private:
    double playedSeconds() const;
    void scheduleTicks();
    void tick(toolkit::Object*);
    void endDue(toolkit::Object*);
    void armEnd();
    void finish(State why);
    void finish(State why, double heldSeconds);

    SoundSession& session_;
    Hooks hooks_;
    std::shared_ptr<const program::Program> program_;
    std::shared_ptr<voices::MixInput> soundscape_;
    State state_ = State::Idle;
    double heldSeconds_ = 0.0;
    bool slowTicks_ = false;
    toolkit::Timer ticks_;
    toolkit::Timer end_;
};
