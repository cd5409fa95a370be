#include "platform/soundscape/SoundscapeSource.h"

#include "platform/soundscape/FrameRing.h"
#include "platform/soundscape/LoopedFile.h"
#include "platform/soundscape/Resampler.h"
#include "platform/soundscape/SoundFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <vector>

namespace soundscape {
namespace {

constexpr std::size_t kChannels = 2;
constexpr std::size_t kStageFrames = 1024;  // resampled in one step
constexpr double kRingSeconds = 0.5;
// The ring holds at least kRingSeconds, so a look this often keeps it full.
constexpr auto kRefillPeriod = std::chrono::milliseconds(20);
// A read stuck in the file system (a lost network share, say) is not waited for longer.
constexpr auto kCloseDeadline = std::chrono::seconds(2);

}  // namespace

// What the decoding thread works on, and how it is told to stop.
struct SoundscapeSource::Decoder {
    Decoder(std::unique_ptr<LoopedFile> file, std::unique_ptr<Resampler> converter, std::uint32_t outputRate)
        : looped(std::move(file)),
          resampler(std::move(converter)),
          ring(static_cast<std::size_t>(std::ceil(outputRate * kRingSeconds))),
          stage(kStageFrames * kChannels) {}

    // One resampling step into the ring, which has room for a stage.
    bool step() noexcept {
        if (pending.empty()) pending = looped->next();
        if (pending.empty()) return false;
        std::size_t consumed = 0, produced = 0;
        if (!resampler->process(pending.data(), pending.size() / kChannels, consumed, stage.data(), kStageFrames,
                                produced))
            return false;
        pending = pending.subspan(consumed * kChannels);
        ring.write(stage.data(), produced);
        return true;
    }

    // Until the ring is full or a stop is asked for; false once decoding failed.
    bool fill() noexcept {
        while (!quit.load(std::memory_order_relaxed) && ring.writable() >= kStageFrames)
            if (!step()) return false;
        return true;
    }

    static void run(std::shared_ptr<Decoder> self) {
        while (self->fill()) {
            std::unique_lock lock(self->mutex);
            if (self->changed.wait_for(lock, kRefillPeriod, [&] { return self->quit.load(); })) break;
        }
        std::lock_guard lock(self->mutex);
        self->finished = true;
        self->changed.notify_all();
    }

    std::unique_ptr<LoopedFile> looped;
    std::unique_ptr<Resampler> resampler;
    FrameRing ring;
    std::vector<float> stage;
    std::span<const float> pending;  // of looped's last frames, not resampled yet

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> quit{false};  // set under mutex, so a wait cannot miss it
    bool finished = false;
};

SoundscapeSource::SoundscapeSource(std::shared_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}

SoundscapeSource::~SoundscapeSource() { close(); }

OpenedSoundscape SoundscapeSource::open(const std::string& path, std::uint32_t outputRate) {
    const auto refuse = [&](const std::string& why) {
        return OpenedSoundscape{nullptr, "cannot open " + path + ": " + why};
    };
    try {
        if (outputRate == 0) return refuse("no output rate");
        std::string error;
        auto file = SoundFile::open(path, error);
        if (!file) return refuse(error);
        auto looped = std::make_unique<LoopedFile>(std::move(file));
        if (!looped->start()) return refuse(looped->error());
        auto resampler = Resampler::create(looped->rate(), outputRate, error);
        if (!resampler) return refuse(error);
        auto decoder = std::make_shared<Decoder>(std::move(looped), std::move(resampler), outputRate);
        if (!decoder->fill()) return refuse("the sound does not decode");
        std::unique_ptr<SoundscapeSource> source(new SoundscapeSource(decoder));
        source->thread_ = std::thread(Decoder::run, std::move(decoder));
        return {std::move(source), {}};
    } catch (const std::exception& failure) {
        return refuse(failure.what());
    }
}

void SoundscapeSource::close() noexcept {
    if (!thread_.joinable()) return;
    bool finished;
    {
        std::unique_lock lock(decoder_->mutex);
        decoder_->quit = true;
        decoder_->changed.notify_all();
        finished = decoder_->changed.wait_for(lock, kCloseDeadline, [&] { return decoder_->finished; });
    }
    // A thread that did not come back keeps the decoder alive and ends with its read.
    if (finished)
        thread_.join();
    else
        thread_.detach();
}

std::uint32_t SoundscapeSource::read(float* interleaved, std::uint32_t frames) noexcept {
    const std::size_t got = decoder_->ring.read(interleaved, frames);
    if (got < frames) {
        std::fill(interleaved + got * kChannels, interleaved + std::size_t(frames) * kChannels, 0.0f);
        underrunFrames_.fetch_add(frames - got, std::memory_order_relaxed);
    }
    return static_cast<std::uint32_t>(got);
}

std::size_t SoundscapeSource::readyFrames() const noexcept { return decoder_->ring.readable(); }

std::size_t SoundscapeSource::bufferFrames() const noexcept {
    return decoder_->ring.capacity() + decoder_->stage.size() / kChannels + decoder_->looped->bufferFrames();
}

}  // namespace soundscape
