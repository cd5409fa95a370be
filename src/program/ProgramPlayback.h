#pragma once
// A program as the audio thread plays it. Its clock counts the frames the
// audio thread has rendered since the program's start, so a program sounds
// the same whichever device plays it; before each engine block the sound at
// the block's first frame is read, which never allocates. A run may carry
// the voice bank that sounds it, made on the main thread and freed with it.
//
// The main thread starts and stops programs; the audio thread (or the main
// thread while no audio thread runs) reads them. A program the main thread
// replaces is kept until the audio thread is seen outside every block that
// could still be reading it.

#include "program/Program.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace voices {
class VoiceBank;
}

namespace program {

class ProgramPlayback {
public:
    ProgramPlayback() = default;
    ~ProgramPlayback();
    ProgramPlayback(const ProgramPlayback&) = delete;
    ProgramPlayback& operator=(const ProgramPlayback&) = delete;

    // Main thread. Play starts the program `startFrame` frames from its
    // beginning, in place of any other; stop leaves no program. While an
    // audio thread plays another program, that one's blocks hold it (as for
    // a release) until one is entered with `moveFirst`, which takes the new
    // one up, so the old can fade out before the new fades in.
    void play(std::shared_ptr<const Program> program, std::shared_ptr<voices::VoiceBank> bank = {},
              std::uint64_t startFrame = 0, bool audioThreadRuns = false);
    void stop();
    // The program's clock is to move to `frame`: at once while no audio
    // thread runs, else at the first block entered with `moveFirst`.
    void moveTo(std::uint64_t frame, bool audioThreadRuns);
    // As stop, for the main thread at once; while an audio thread runs, its
    // blocks still hold the program until one is entered with `moveFirst`.
    void release(bool audioThreadRuns);
    const Program* program() const;
    // Frames the audio thread has rendered of the program, or where a move
    // waiting for it goes; 0 without one.
    std::uint64_t framesPlayed() const;
    // The audio thread has reached the program's end (no move is waiting).
    bool ended() const;
    // Frees the programs the audio thread is past (play and stop do too).
    // True when none is left waiting.
    bool collect();

    // Audio thread: the sound at the block's first frame, `framesPerSecond`
    // frames to a second; the clock then moves on by `frames`. False, and
    // `sound` untouched, without a program.
    bool soundForBlock(std::uint32_t frames, double framesPerSecond, Sound& sound);

    // Audio thread: one block from enterBlock to leaveBlock, between which
    // the run's program and bank stay alive. The clock moves on by `frames`;
    // a block without a program holds nulls.
    struct Block {
        const Program* program = nullptr;
        voices::VoiceBank* bank = nullptr;
        std::uint64_t firstFrame = 0;
        double seconds = 0.0;  // of the first frame
        // The next block entered with moveFirst moves the clock or, for a
        // released program, holds none.
        bool changeWaiting = false;
    };
    Block enterBlock(std::uint32_t frames, double framesPerSecond, bool moveFirst = true);
    void leaveBlock();

private:
    struct Run {
        std::shared_ptr<const Program> program;
        std::shared_ptr<voices::VoiceBank> bank;  // the deleter comes with it: no link to voices here
        std::atomic<std::uint64_t> frames{0};
        std::atomic<bool> ended{false};
        std::atomic<std::int64_t> move{kNoMove};  // a frame the clock is to move to, or kRelease
        std::atomic<bool> released{false};         // audio side: its blocks hold no program
        std::atomic<Run*> successor{nullptr};      // released, the run the audio side takes up next
    };
    static constexpr std::int64_t kNoMove = -1;
    static constexpr std::int64_t kRelease = -2;
    struct Retired {
        std::unique_ptr<Run> run;
        std::uint64_t blocksSeen;  // the block count when it was replaced, or kStillCurrent
    };
    // Retired while the audio side still holds it as current: its successor waits.
    static constexpr std::uint64_t kStillCurrent = ~std::uint64_t{0};

    void replace(std::unique_ptr<Run> next);

    std::atomic<Run*> current_{nullptr};
    // Odd while the audio side is inside a block.
    std::atomic<std::uint64_t> blockEdges_{0};
    std::unique_ptr<Run> owned_;  // what current_ points at
    bool released_ = false;       // owned_ is on its way out: none for the main thread
    std::vector<Retired> retired_;
};

}  // namespace program
