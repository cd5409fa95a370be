// The render call beside the floor of its own arithmetic: four double sines
// and one pink-noise step per frame, results stored. The render call runs on
// the libm sine path and on the one the dispatcher chose for this CPU. Beside
// it, what the driver adds to every buffer for the level meter: noting the
// rendered buffer's peaks; and a voice turned down to loudness 0 beside one
// at loudness 1, on a thread that flushes subnormals as the drivers' audio
// threads do, and on one that does not; and the session's procedure, its feed
// (the person's values, or a program read at the block's first frame) before
// the same render. Run it whole; the ratios at the end
// are the figures to quote (absolute times depend on the machine).

#include "platform/audio/AudioThreadMode.h"
#include "common/ControlRanges.h"
#include "platform/audio/StreamReport.h"

#include "engine/PinkNoise.h"
#include "engine/SinePath.h"
#include "engine/Sinewave.h"
#include "hal/StreamFormat.h"
#include "platform/audio/testdevice/TestAudioDevice.h"
#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "session/SoundSession.h"
#include "voices/MixInput.h"
#include "voices/VoiceBank.h"

#include <benchmark/benchmark.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 2 * 3.14159265359;

// The four ears' frequencies of the benchmarked setting, high carriers so that
// long play drives the phases far out.
constexpr double kEarHz[4] = {1505.0, 1402.0, 1495.0, 1398.0};  // left, leftTwo, right, rightTwo

double phaseAfterHours(double hz, double hours) { return hz * kTwoPi / kRate * (hours * 3600 * kRate); }

struct PlayingEngine {
    TestAudioDevice device;
    Sinewave engine;
    std::vector<float> buffer = std::vector<float>(kStereoChannels * kFrames);
    AudioBufferList list{1, {{kStereoChannels, kStereoFloatBytesPerFrame * kFrames, nullptr}}};

    explicit PlayingEngine(double hours) {
        device.setStreamFormat(TestAudioDevice::floatStereoFormat(kRate));
        device.setBufferSize(kStereoFloatBytesPerFrame * kFrames);
        AudioHardwareInstallDriver(&device);
        engine.setup();  // its eight lines go to standard error, away from the table
        engine.setFreqVal(1500);
        engine.setPanVal(10);
        engine.setAmpVal(0.3);
        engine.setFreqValTwo(1400);
        engine.setPanValTwo(4);
        engine.setAmpValTwo(0.2);
        engine.setNoiseVal(0.5);
        engine.start();
        list.mBuffers[0].mData = buffer.data();
        // Run the glide to its end, then place the phases where long play leaves them.
        for (int i = 0; i < 40; ++i) render();
        engine.phase_left = phaseAfterHours(kEarHz[0], hours);
        engine.phase_leftTwo = phaseAfterHours(kEarHz[1], hours);
        engine.phase_right = phaseAfterHours(kEarHz[2], hours);
        engine.phase_rightTwo = phaseAfterHours(kEarHz[3], hours);
    }
    ~PlayingEngine() {
        AudioHardwareInstallDriver(&device);  // another engine's may have come since
        engine.stop();
        AudioHardwareInstallDriver(nullptr);
    }
    void render() {
        appIOProc(engine.device, nullptr, nullptr, nullptr, &list, nullptr,
                  static_cast<sinewavedef*>(&engine));
    }
};

// Argument "sines": 0 forces the libm path, 1 takes the dispatcher's choice.
SinePath pathOf(std::int64_t sines) { return sines == 0 ? SinePath::scalar : launchSinePath(); }

void BM_Render(benchmark::State& state) {
    setSinePath(pathOf(state.range(0)));
    PlayingEngine playing(static_cast<double>(state.range(1)));
    for (auto _ : state) {
        playing.render();
        benchmark::DoNotOptimize(playing.buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    setSinePath(launchSinePath());
}

// Four std::sin calls and one Voss-McCartney step per frame, nothing else.
void BM_Reference(benchmark::State& state) {
    const double hours = static_cast<double>(state.range(0));
    double phase[4], increment[4];
    for (int ear = 0; ear < 4; ++ear) {
        phase[ear] = phaseAfterHours(kEarHz[ear], hours);
        increment[ear] = kEarHz[ear] * kTwoPi / kRate;
    }
    std::vector<float> out(kStereoChannels * kFrames);
    for (auto _ : state) {
        PinkNoiseState pink;
        pinkReset(&pink);
        for (int i = 0; i < kFrames; ++i) {
            const float noise = pinkNext(&pink);
            const double s0 = std::sin(phase[0]), s1 = std::sin(phase[1]);
            const double s2 = std::sin(phase[2]), s3 = std::sin(phase[3]);
            for (int ear = 0; ear < 4; ++ear) phase[ear] += increment[ear];
            out[kStereoChannels * i] = static_cast<float>(s0 + s1) + noise;
            out[kStereoChannels * i + 1] = static_cast<float>(s2 + s3) + noise;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The driver's work per buffer for the meter, on a rendered buffer, with a
// take now and then as the window's poll does.
void BM_NotePeaks(benchmark::State& state) {
    PlayingEngine playing(0);
    playing.render();
    DeliveredPeaks peaks;
    std::uint64_t buffers = 0;
    for (auto _ : state) {
        peaks.note(playing.buffer.data(), kFrames);
        if (++buffers % 3 == 0) benchmark::DoNotOptimize(peaks.take(0) + peaks.take(1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The benchmark thread's floating-point mode, put back whatever the benchmark set.
struct KeptFloatingPointMode {
    KeptFloatingPointMode() { std::fegetenv(&kept); }
    ~KeptFloatingPointMode() { std::fesetenv(&kept); }
    std::fenv_t kept;
};

// Voice one turned from 0.3 to a loudness (the window's units) and rendered
// until its smoothed amplitude has settled. On the way to 0 it decays by
// 0.1 % a frame, into the subnormals and down to about 2.5e-321, where the
// rounding of each step holds it for good, unless the thread flushes it to 0
// on the way: some 1500 buffers.
struct SettledVoice {
    PlayingEngine playing{0};

    explicit SettledVoice(double loudness) {
        playing.engine.setAmpVal(controls::engineLevel(loudness));
        for (int buffer = 0; buffer < 4000; ++buffer) {
            const double before = playing.engine.ampz;
            playing.render();
            if (playing.engine.ampz == before) break;
        }
    }

    // Renders one buffer; answers the nanoseconds it took.
    double timedRender() {
        const auto begin = std::chrono::steady_clock::now();
        playing.render();
        benchmark::DoNotOptimize(playing.buffer.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    }
};

// Argument "flush": 1 when the thread flushes subnormals, as every driver's
// audio thread does. A voice at loudness 0 and one at loudness 1, in two
// engines rendered in turn, so that whatever else the machine does falls on
// both alike; each one's time per frame is a counter, and so is the settled
// amplitude of the silent one.
void BM_SilentVoice(benchmark::State& state) {
    KeptFloatingPointMode kept;
    if (state.range(0) != 0) audio_thread::flushDenormals();
    SettledVoice silent(0), loud(1);
    double silentNs = 0, loudNs = 0;
    for (auto _ : state) {
        silentNs += silent.timedRender();
        loudNs += loud.timedRender();
    }
    const double frames = double(state.iterations()) * kFrames;
    state.counters["silent_ns_per_frame"] = silentNs / frames;
    state.counters["loud_ns_per_frame"] = loudNs / frames;
    state.counters["silent_amplitude"] = silent.playing.engine.ampz;
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}

// Argument "program": 1 when wind-down plays, 0 for the person's values.
void BM_SessionBlock(benchmark::State& state) {
    TestAudioDevice device;
    device.setStreamFormat(TestAudioDevice::floatStereoFormat(kRate));
    device.setBufferSize(kStereoFloatBytesPerFrame * kFrames);
    AudioHardwareInstallDriver(&device);
    std::vector<float> buffer(kStereoChannels * kFrames);
    AudioBufferList list{1, {{kStereoChannels, kStereoFloatBytesPerFrame * kFrames, buffer.data()}}};
    {
        SoundSession session;
        session.setup();
        session.setFreqVal(1500);
        session.setPanVal(10);
        session.setAmpVal(0.3);
        session.setFreqValTwo(1400);
        session.setPanValTwo(4);
        session.setAmpValTwo(0.2);
        session.setNoiseVal(0.5);
        if (state.range(0) != 0) {
            const program::BuiltInProgram& windDown = program::builtInPrograms().front();
            session.playProgram(std::make_shared<const program::Program>(
                *program::parseProgram(windDown.text, "wind-down.sbg").program));
        }
        session.start();
        for (auto _ : state) {
            device.pumpInto(&list);
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
        session.stop();
    }
    AudioHardwareInstallDriver(nullptr);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_Render)->ArgNames({"sines", "hours"})->ArgsProduct({{0, 1}, {0, 8, 24}});
BENCHMARK(BM_Reference)->ArgName("hours")->Arg(0)->Arg(8)->Arg(24);
BENCHMARK(BM_NotePeaks);
BENCHMARK(BM_SilentVoice)->ArgName("flush")->Arg(1)->Arg(0);
BENCHMARK(BM_SessionBlock)->ArgName("program")->Arg(0)->Arg(1);

// Collects each run's time per iteration, then prints render / reference.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // A benchmark run several times (--benchmark_repetitions) counts by its median.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || medians_.count(name))) continue;
            if (median) medians_.insert(name);
            times_[name] = run.GetAdjustedRealTime();
            for (const auto& [counter, value] : run.counters) counters_[name + " " + counter] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        const char* dispatched = sinePathName(launchSinePath());
        std::printf("sine path the dispatcher chose: %s\n", dispatched);
        for (const char* hours : {"0", "8", "24"}) {
            const double reference = time(std::string("BM_Reference/hours:") + hours);
            const double scalar = time(std::string("BM_Render/sines:0/hours:") + hours);
            const double chosen = time(std::string("BM_Render/sines:1/hours:") + hours);
            std::printf("render / reference at %2s h: scalar %.3f, %s %.3f   (ns per frame: %.2f, %.2f, reference %.2f)\n",
                        hours, scalar / reference, dispatched, chosen / reference, scalar / kFrames,
                        chosen / kFrames, reference / kFrames);
        }
        const double start = time("BM_Render/sines:1/hours:0");
        std::printf("%s render at 24 h / at 0 h: %.3f\n", dispatched, time("BM_Render/sines:1/hours:24") / start);
        std::printf("level meter's peaks / %s render: %.2f %% of the render call\n", dispatched,
                    100.0 * time("BM_NotePeaks") / start);
        std::printf("session's block / %s render: the person's values %.3f, a program %.3f\n", dispatched,
                    time("BM_SessionBlock/program:0") / start, time("BM_SessionBlock/program:1") / start);
        for (const char* flush : {"1", "0"}) {
            const std::string run = std::string("BM_SilentVoice/flush:") + flush;
            const double silent = counter(run, "silent_ns_per_frame"), loud = counter(run, "loud_ns_per_frame");
            std::printf("voice at loudness 0 / at loudness 1, subnormals %s: %.3f%s   (ns per frame: %.2f, %.2f; "
                        "the silent voice's amplitude %.3g)\n",
                        *flush == '1' ? "flushed" : "kept   ", silent / loud, *flush == '1' ? " (goal: at most 1; equal costs read 1 +- 0.01)" : "",
                        silent, loud, counter(run, "silent_amplitude"));
        }
    }

private:
    // NaN for a run that was filtered out, so its ratios print as nan.
    double time(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? std::nan("") : found->second;
    }

    double counter(const std::string& run, const std::string& name) const {
        const auto found = counters_.find(run + " " + name);
        return found == counters_.end() ? std::nan("") : found->second;
    }

    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
    std::set<std::string> medians_;  // runs whose figures are their median's
};

// The figures belong to the processor that measured them.
std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("cpu model", cpuModel());
    benchmark::AddCustomContext("sine path chosen", sinePathName(launchSinePath()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

// The voice bank: each kind alone, and a set of sixteen (eight binaural tones,
// four isochronic, the three noises, a spin), each rendered in turn with the
// two-voice engine's render call above, so that both times come from the
// same moments of the machine. Counters: each one's time per frame, the bank
// over the engine, and how many times faster than real time the bank plays.

namespace {

// A soundscape that costs a copy: a second of stereo noise, looped.
class LoopedSoundscape : public voices::MixInput {
public:
    LoopedSoundscape() : frames_(2 * 48000) {
        std::uint32_t seed = 1;
        for (float& sample : frames_) sample = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24) - 0.5f;
    }
    std::uint32_t read(float* interleaved, std::uint32_t frames) noexcept override {
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = std::min<std::uint32_t>(frames - done, std::uint32_t(frames_.size() / 2) - at_);
            std::memcpy(interleaved + 2 * done, frames_.data() + 2 * at_, 2 * n * sizeof(float));
            done += n;
            at_ = (at_ + n) % std::uint32_t(frames_.size() / 2);
        }
        return frames;
    }

private:
    std::vector<float> frames_;
    std::uint32_t at_ = 0;
};

voices::Voice benchVoice(voices::Kind kind, double carrier, double beat, double amplitude) {
    return {kind, voices::Wave::sine, voices::kNoTable, carrier, beat, amplitude, 1};
}

void runBankBesideEngine(benchmark::State& state, const voices::VoiceSet& set, const voices::BankSetup& setup) {
    setSinePath(launchSinePath());
    LoopedSoundscape soundscape;
    voices::VoiceBank bank(kRate, setup, &soundscape);
    PlayingEngine engine(0);
    std::vector<float> out(kStereoChannels * kFrames);
    for (int warm = 0; warm < 20; ++warm) bank.render(set, out.data(), kFrames);
    double bankNs = 0, engineNs = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        bank.render(set, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const auto middle = std::chrono::steady_clock::now();
        engine.render();
        benchmark::DoNotOptimize(engine.buffer.data());
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        bankNs += std::chrono::duration<double, std::nano>(middle - begin).count();
        engineNs += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    const double frames = double(state.iterations()) * kFrames;
    state.counters["bank_ns_per_frame"] = bankNs / frames;
    state.counters["engine_ns_per_frame"] = engineNs / frames;
    state.counters["bank_per_engine"] = bankNs / engineNs;
    state.counters["bank_times_real_time"] = 1e9 / (bankNs / frames) / kRate;
    state.SetItemsProcessed(state.iterations() * kFrames);
}

struct KindCase {
    const char* name;
    voices::Voice voice;
};

const std::vector<KindCase>& kindCases() {
    using voices::Kind;
    static const std::vector<KindCase> cases = [] {
        std::vector<KindCase> all = {
            {"tone", benchVoice(Kind::tone, 200, 10, 0.5)},
            {"square_tone", benchVoice(Kind::tone, 200, 10, 0.5)},
            {"wave_table_tone", benchVoice(Kind::tone, 200, 4, 0.5)},
            {"isochronic", benchVoice(Kind::isochronic, 300, 10, 0.5)},
            {"white", benchVoice(Kind::white, 0, 0, 0.5)},
            {"pink", benchVoice(Kind::pink, 0, 0, 0.5)},
            {"brown", benchVoice(Kind::brown, 0, 0, 0.5)},
            {"bell", benchVoice(Kind::bell, 500, 0, 0.5)},
            {"spin", benchVoice(Kind::spin, 500, 0.3, 0.5)},
            {"brown_spin", benchVoice(Kind::brownSpin, 500, 0.3, 0.5)},
            {"white_spin", benchVoice(Kind::whiteSpin, 500, 0.3, 0.5)},
            {"mix", benchVoice(Kind::mix, 0, 0, 0.5)},
            {"mix_spin", benchVoice(Kind::mixSpin, 500, 0.3, 0.5)},
            {"mix_pulse", benchVoice(Kind::mixPulse, 0, 2, 0.5)},
            {"mix_beat", benchVoice(Kind::mixBeat, 0, 10, 0.5)},
        };
        all[1].voice.wave = voices::Wave::square;
        all[2].voice.table = 0;
        return all;
    }();
    return cases;
}

// One voice of a kind (the mix effects beside the mix voice they need).
void BM_VoiceKind(benchmark::State& state) {
    const KindCase& row = kindCases()[std::size_t(state.range(0))];
    state.SetLabel(row.name);
    voices::VoiceSet set{};
    set[0] = row.voice;
    const voices::Kind kind = row.voice.kind;
    if (kind == voices::Kind::mixSpin || kind == voices::Kind::mixPulse || kind == voices::Kind::mixBeat)
        set[1] = benchVoice(voices::Kind::mix, 0, 0, 0.5);
    voices::BankSetup setup;
    setup.waveTables[0] = {0, 0.2, 1.0, 0.2, 0};
    runBankBesideEngine(state, set, setup);
}

void BM_SixteenVoices(benchmark::State& state) {
    using voices::Kind;
    voices::VoiceSet set{};
    for (int i = 0; i < 8; ++i) set[i] = benchVoice(Kind::tone, 150 + 40 * i, 4 + i, 0.05);
    for (int i = 0; i < 4; ++i) set[8 + i] = benchVoice(Kind::isochronic, 300 + 70 * i, 6 + i, 0.05);
    set[12] = benchVoice(Kind::white, 0, 0, 0.05);
    set[13] = benchVoice(Kind::pink, 0, 0, 0.05);
    set[14] = benchVoice(Kind::brown, 0, 0, 0.05);
    set[15] = benchVoice(Kind::spin, 500, 0.3, 0.05);
    runBankBesideEngine(state, set, {});
}

BENCHMARK(BM_VoiceKind)->ArgName("kind")->DenseRange(0, int(kindCases().size()) - 1);
BENCHMARK(BM_SixteenVoices);

}  // namespace
