#pragma once
// One sound: the tone engine, the person's seven values, a program that may
// sound instead of them, and the sleep fade's gain. The session is the only
// reader of the engine: the window and the renderer ask it instead.
//
// At setup the session steps in between the hardware calls and the driver
// installed then, so the audio thread runs the session's one feed before
// every engine block: the person's values, loudness and noise times the gain,
// then the engine's setters, then the engine's render procedure. A playing
// program sounds through its voice bank instead: the engine is fed silence
// and renders on (its state moves as ever), then the bank writes the tone set
// at the block's first frame over the engine's samples, times the gain
// ramped across the block from the last block's. While nothing plays
// the feed runs at once on the caller's thread after each change, so the
// engine always holds what a start plays. A soundscape the person chose is
// added last, at its level times the gain, unless the playing program's bank
// reads it for its own mix voices; without one the buffer is left exactly as
// the engine and the bank wrote it. Everything but the feed belongs to the
// main thread.

#include "engine/Sinewave.h"
#include "program/ProgramPlayback.h"
#include "common/ControlTable.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace voices {
class MixInput;
class VoiceBank;
}

class SoundSession {
public:
    SoundSession();
    ~SoundSession();  // stops the sound and hands the driver back
    SoundSession(const SoundSession&) = delete;
    SoundSession& operator=(const SoundSession&) = delete;

    // The engine's seven setters under their own names, in engine units: the
    // person's values.
    void setAmpVal(double val);
    void setAmpValTwo(double val);
    void setFreqVal(double val);
    void setFreqValTwo(double val);
    void setPanVal(double val);
    void setPanValTwo(double val);
    void setNoiseVal(double val);
    void set(controls::Control control, double engineValue);

    // As the engine's: opens the default output device (reporting on
    // standard error); start and stop are true when they started or stopped
    // the sound. A stopped sound ends any program with it.
    void setup();
    bool start();
    bool stop();

    bool initialized() const;
    bool playing() const;
    // A sound server answered the last setup with a device, whether or not
    // the engine could take it.
    bool serverAnswered() const;
    double sampleRate() const;

    // Both voices' loudness and the noise are scaled by it; 1 leaves them.
    void setGain(double gain);

    // From `startSeconds` into the program (its start by default), in place
    // of the person's values and of any other program, until stopProgram or
    // the sound's stop; one that starts mid-way or follows sound already
    // playing fades in over its first block. Its voice bank
    // is made here at the session's rate, reading `soundscape` for the mix
    // voices; the run keeps both, freed once the audio thread is past it.
    // Before a setup gave a rate, the engine plays the two-voice view.
    void playProgram(std::shared_ptr<const program::Program> program,
                     std::shared_ptr<voices::MixInput> soundscape = nullptr, double startSeconds = 0.0);
    // The controls sound again; while the sound plays the bank fades out
    // over one block first. program() is null at once either way.
    void stopProgram();
    // The playing program's clock moves to `seconds`. While the sound plays
    // the bank fades out over one block and in over the next from there, so
    // the move never steps; silent, the next start plays from there.
    void seekProgram(double seconds);
    const program::Program* program() const;
    // Since the program's start, as the audio thread counted its frames.
    double programSeconds() const;
    // The audio thread has reached the program's end; silence from there on.
    bool programEnded() const;

    // The person's soundscape, mixed at `level` (1: as decoded) under the
    // controls and under a program without mix voices; empty for none. One it
    // replaces is kept until the audio thread is past it.
    void setSoundscape(std::shared_ptr<voices::MixInput> soundscape, double level);
    void setSoundscapeLevel(double level);

    // What the engine was last given, for tests and benchmarks.
    const sinewavedef& engine() const { return engine_; }
    // The procedure the driver is handed in place of the engine's.
    static AudioDeviceIOProc renderProcedure();

private:
    class Forwarder;

    static OSStatus render(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                           const AudioTimeStamp* inputTime, AudioBufferList* output,
                           const AudioTimeStamp* outputTime, void* session);
    UInt32 blockFrames(const AudioBufferList* output) const;
    void feed(const program::ProgramPlayback::Block& block);
    void feedWhileSilent();
    void renderBank(const program::ProgramPlayback::Block& block, float* out, UInt32 frames);
    void mixSoundscape(const program::ProgramPlayback::Block& block, float* out, UInt32 frames);
    void collectSoundscapes();

    Sinewave engine_;
    std::array<std::atomic<double>, controls::kControlCount> persons_{};
    std::atomic<double> gain_{1.0};
    // Audio thread: the gain the bank's last block ended at, that bank, and
    // whether that block faded out for a move or a stop; whether a block has
    // sounded since the start (reset before it, while no audio thread runs).
    double bankGain_ = 1.0;
    const voices::VoiceBank* lastBank_ = nullptr;
    bool fadedForMove_ = false;
    std::atomic<bool> soundedSinceStart_{false};
    program::ProgramPlayback program_;

    // The person's soundscape as the audio thread reads it; the edge count is
    // odd while a block may be reading it, as the playback's is.
    static constexpr std::size_t kMixChunkFrames = 256;
    std::atomic<voices::MixInput*> mix_{nullptr};
    std::atomic<double> mixLevel_{1.0};
    std::atomic<bool> mixFromSilence_{true};  // the next block ramps up from nothing
    std::atomic<std::uint64_t> mixEdges_{0};
    double mixGain_ = 0.0;  // audio thread: where the last block's ramp ended
    std::array<float, 2 * kMixChunkFrames> mixChunk_{};
    std::shared_ptr<voices::MixInput> mixOwned_;
    std::vector<std::pair<std::shared_ptr<voices::MixInput>, std::uint64_t>> mixRetired_;
    std::unique_ptr<Forwarder> forwarder_;
};
