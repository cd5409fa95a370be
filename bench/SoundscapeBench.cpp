// What the soundscape's decoding thread costs: a second of 48 kHz output
// decoded, looped and resampled from a ten-second 44.1 kHz file of each
// encoding, beside a 48 kHz WAV that needs no resampling. The counter
// sound_per_cpu is seconds of sound per second of CPU: how many times faster
// than real time the thread keeps up.

#include "platform/soundscape/LoopedFile.h"
#include "platform/soundscape/Resampler.h"
#include "platform/soundscape/SoundFile.h"
#include "tests/soundscape/TestSounds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace {

using soundscape_test::Encoding;

constexpr int kOutputRate = 48000;
constexpr std::size_t kStageFrames = 1024;

void decode(benchmark::State& state, Encoding encoding, int fileRate, const char* extension) {
    soundscape_test::TempFolder folder;
    const std::string path = folder.file(std::string("bench.") + extension);
    const std::string written = soundscape_test::writeSound(path, encoding, fileRate, 2, std::size_t(fileRate) * 10,
                                                            soundscape_test::sine(440, fileRate, 0.5));
    std::string error;
    auto file = written.empty() ? soundscape::SoundFile::open(path, error) : nullptr;
    if (!file) {
        state.SkipWithError((written + error).c_str());
        return;
    }
    soundscape::LoopedFile looped(std::move(file));
    auto resampler = soundscape::Resampler::create(fileRate, kOutputRate, error);
    if (!looped.start() || !resampler) {
        state.SkipWithError("cannot decode");
        return;
    }
    std::vector<float> stage(kStageFrames * 2);
    std::span<const float> pending;
    for (auto _ : state) {
        for (std::size_t made = 0; made < kOutputRate;) {
            if (pending.empty()) pending = looped.next();
            std::size_t consumed = 0, produced = 0;
            if (!resampler->process(pending.data(), pending.size() / 2, consumed, stage.data(), kStageFrames,
                                    produced)) {
                state.SkipWithError("decoding failed");
                return;
            }
            pending = pending.subspan(consumed * 2);
            made += produced;
            benchmark::DoNotOptimize(stage.data());
        }
    }
    state.counters["sound_per_cpu"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(decode, wav16_48k_as_is, Encoding::wav16, 48000, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, wav16, Encoding::wav16, 44100, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, flac, Encoding::flac, 44100, "flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, ogg, Encoding::ogg, 44100, "ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, mp3, Encoding::mp3, 44100, "mp3")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
