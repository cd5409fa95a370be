#include "program/ProgramPlayback.h"

#include <algorithm>

namespace program {

ProgramPlayback::~ProgramPlayback() {
    // Whoever owns the playback stops the audio thread first.
    current_.store(nullptr);
}

void ProgramPlayback::play(std::shared_ptr<const Program> program, std::shared_ptr<voices::VoiceBank> bank,
                           std::uint64_t startFrame, bool audioThreadRuns) {
    auto next = std::make_unique<Run>();
    next->program = std::move(program);
    next->bank = std::move(bank);
    next->frames.store(startFrame, std::memory_order_relaxed);
    if (audioThreadRuns && owned_ && current_.load() == owned_.get()) {
        // The audio side swaps the successor in itself; until then the old
        // run stays alive as current.
        owned_->successor.store(next.get());
        owned_->move.store(kRelease);
        retired_.push_back({std::move(owned_), kStillCurrent});
        owned_ = std::move(next);
        released_ = false;
        collect();
        return;
    }
    replace(std::move(next));
}

void ProgramPlayback::stop() { replace(nullptr); }

// Sequentially consistent on both sides: once the main thread has stored the
// new run, an edge count it then reads as even means the audio thread is
// outside a block and its next block loads the new run; an odd one means the
// block in progress may hold the old run until the count moves on.
void ProgramPlayback::replace(std::unique_ptr<Run> next) {
    current_.store(next.get());
    if (owned_) retired_.push_back({std::move(owned_), blockEdges_.load()});
    owned_ = std::move(next);
    released_ = false;
    collect();
}

// A run the audio side has swapped out counts from the block count seen
// after the swap, as a replaced one does.
bool ProgramPlayback::collect() {
    for (Retired& r : retired_)
        if (r.blocksSeen == kStillCurrent && current_.load() != r.run.get()) r.blocksSeen = blockEdges_.load();
    const std::uint64_t edges = blockEdges_.load();
    std::erase_if(retired_, [edges](const Retired& r) {
        return r.blocksSeen != kStillCurrent && (r.blocksSeen % 2 == 0 || edges != r.blocksSeen);
    });
    return retired_.empty();
}

void ProgramPlayback::moveTo(std::uint64_t frame, bool audioThreadRuns) {
    if (!owned_ || released_) return;
    if (audioThreadRuns) {
        owned_->move.store(static_cast<std::int64_t>(frame));
        return;
    }
    owned_->move.store(kNoMove);
    owned_->frames.store(frame, std::memory_order_relaxed);
    owned_->ended.store(false, std::memory_order_release);
}

void ProgramPlayback::release(bool audioThreadRuns) {
    if (!owned_ || !audioThreadRuns) {
        stop();
        return;
    }
    owned_->move.store(kRelease);
    released_ = true;
}

const Program* ProgramPlayback::program() const { return owned_ && !released_ ? owned_->program.get() : nullptr; }

std::uint64_t ProgramPlayback::framesPlayed() const {
    if (!owned_ || released_) return 0;
    const std::int64_t move = owned_->move.load();
    return move != kNoMove ? static_cast<std::uint64_t>(move) : owned_->frames.load(std::memory_order_relaxed);
}

bool ProgramPlayback::ended() const {
    return owned_ && !released_ && owned_->move.load() == kNoMove && owned_->ended.load(std::memory_order_acquire);
}

bool ProgramPlayback::soundForBlock(std::uint32_t frames, double framesPerSecond, Sound& sound) {
    const Block block = enterBlock(frames, framesPerSecond);
    if (block.program) sound = block.program->soundAt(block.seconds);
    leaveBlock();
    return block.program != nullptr;
}

// A move is taken once: a newer one the main thread stored meanwhile waits
// for the next block. The end is judged again from where the clock moved.
// A released run holds no program from the block that takes the release on.
ProgramPlayback::Block ProgramPlayback::enterBlock(std::uint32_t frames, double framesPerSecond, bool moveFirst) {
    blockEdges_.fetch_add(1);
    Block block;
    Run* run = current_.load();
    if (!run) return block;
    std::int64_t move = run->move.load();
    const bool released = run->released.load(std::memory_order_relaxed);
    if (move == kRelease && (moveFirst || released)) {
        run->released.store(true, std::memory_order_relaxed);
        Run* next = run->successor.load();
        // A main thread that replaced the run meanwhile wins; this block is silent.
        if (!next || !current_.compare_exchange_strong(run, next)) return block;
        run = next;
        move = run->move.load();
        moveFirst = false;  // the successor's own change waits for a block of its own
    } else if (released) {
        return block;
    }
    block.program = run->program.get();
    block.bank = run->bank.get();
    if (move >= 0 && moveFirst) {
        // Cleared first: the main thread must not see the old end once the move is gone.
        run->ended.store(false, std::memory_order_release);
        run->frames.store(static_cast<std::uint64_t>(move), std::memory_order_relaxed);
        run->move.compare_exchange_strong(move, kNoMove);
    }
    block.changeWaiting = run->move.load() != kNoMove;
    block.firstFrame = run->frames.load(std::memory_order_relaxed);
    block.seconds = framesPerSecond > 0.0 ? static_cast<double>(block.firstFrame) / framesPerSecond : 0.0;
    const std::optional<double> length = block.program->lengthSeconds();
    if (length && block.seconds >= *length) run->ended.store(true, std::memory_order_release);
    run->frames.store(block.firstFrame + frames, std::memory_order_relaxed);
    return block;
}

void ProgramPlayback::leaveBlock() { blockEdges_.fetch_add(1); }

}  // namespace program
