#pragma once
// Plays a program in the sound session and follows it. At Play the session
// sounds the program from where the player holds it (its start, or where it
// was paused, taken over or moved to), on the audio thread's clock of
// frames; ten times a second the player reads where the program stands (for
// the window to show) and notices a sound stopped by other means (the sleep
// timer). A one-shot timer at the program's expected end, re-armed while the
// audio clock is behind, stops the sound as Stop does once the session says
// the end is reached. A program without an end holds its last set until
// Stop, Pause or a take-over. No toolkit widgets: the window hands it what
// to call.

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
        Paused,        // paused, or moved while silent: Play goes on from there
        Stopped,       // the person pressed Stop
        TookOver,      // the controls took the sound over: Play goes back to the program there
        SoundStopped,  // the sound stopped, not by the program nor by Stop
        Ended,         // the program reached its end and stopped the sound
    };

    struct Hooks {
        std::function<void()> stopSound;  // as the Stop button does
        std::function<void()> changed;    // the state or the position moved
        // A playing program's regular tick: the position moved on as it
        // plays. Without it, a tick is one more change.
        std::function<void()> ticked;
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

    // The same program read again (its file changed or edited) or with
    // another soundscape: while it plays, the new one plays on from the same
    // seconds; otherwise it is the program chosen, held where this one was.
    void replaceKeepingPosition(program::Program changed, std::shared_ptr<voices::MixInput> soundscape = nullptr);

    // From where the player holds the program: where it was paused, taken
    // over or moved to, else its start. Nothing without a program, nor while
    // it plays already (a second press must not lose the listener's place).
    void play();
    // Stop pressed: the sound's stop ends the program in the session; a
    // paused program's place is let go.
    void stop();
    // Holds the position and stops the sound as Stop does.
    void pause();
    // The session plays the controls again (the window has handed it what
    // they show); the position is held for Play to go back to.
    void takeOver();
    // To `seconds` (within 0 and the program's end): playing, the session
    // moves there without a step; otherwise Play starts there.
    void seek(double seconds);
    // Ticks once a second (kUnseenTickSeconds) instead of ten times, from
    // now on, while nobody can see the window.
    void tickSlowly(bool slowly);

    State state() const { return state_; }
    bool driving() const { return state_ == State::Driving; }
    // Play goes on from the held position rather than the start.
    bool resumes() const { return state_ == State::Paused || state_ == State::TookOver; }
    // Since the program's start; held where playing stopped, the end for an
    // ended program.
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
    bool pausing_ = false;  // the stop that follows is the pause's own
    bool slowTicks_ = false;
    toolkit::Timer ticks_;
    toolkit::Timer end_;
};
