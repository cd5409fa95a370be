// Whole-process figures of the engine on a real driver (bench/sound-figures.sh
// runs them on a private sound server):
//   sound_bench [--driver rtaudio|pulse|pipewire] MODE AMOUNT, MODE one of
//   cpu SECONDS       plays and sleeps; CPU of the whole process
//   dropouts SECONDS  plays while recording the sink's monitor; counts the
//                     silent holes in what was played
//   stops COUNT       starts, plays 0.3 s and stops, COUNT times; how long
//                     AudioDeviceStop and stop take
//   latency SECONDS   plays; what the server last told the stream of its
//                     latency (the PipeWire driver only: pactl's figures are
//                     PulseAudio's)
//   firstsound COUNT  from the start call to the read of the first sounding
//                     frame at the sink's monitor, COUNT times (the monitor's
//                     own chunks included: an upper bound)
// The driver is RtAudio's unless --driver says otherwise.
// The voices are the end-to-end test's (TestVoices.h). Setup's lines go to
// standard error, the figures to standard output.

#include "tests/soundcheck/MonitorRecorder.h"
#include "platform/audio/pipewire/PipeWireDriver.h"
#include "platform/audio/pulse/PulseAudioDriver.h"
#include "platform/audio/rtaudio/RtAudioDriver.h"
#include "engine/Sinewave.h"
#include "hal/StreamFormat.h"
#include "tests/soundcheck/TestVoices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);  // every thread of the process
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times the stop call on its way to the real driver.
class StopTimer : public AudioDriver {
public:
    explicit StopTimer(AudioDriver& real) : real_(real) {}
    std::vector<double> stops;

    OSStatus getHardwareProperty(AudioHardwarePropertyID p, UInt32* s, void* d) override {
        return real_.getHardwareProperty(p, s, d);
    }
    OSStatus getDeviceProperty(AudioDeviceID dev, UInt32 c, Boolean in, AudioDevicePropertyID p,
                               UInt32* s, void* d) override {
        return real_.getDeviceProperty(dev, c, in, p, s, d);
    }
    OSStatus addIOProc(AudioDeviceID dev, AudioDeviceIOProc proc, void* data) override {
        return real_.addIOProc(dev, proc, data);
    }
    OSStatus start(AudioDeviceID dev, AudioDeviceIOProc proc) override { return real_.start(dev, proc); }
    OSStatus stop(AudioDeviceID dev, AudioDeviceIOProc proc) override {
        const auto begin = Clock::now();
        const OSStatus status = real_.stop(dev, proc);
        stops.push_back(secondsSince(begin));
        return status;
    }
    OSStatus removeIOProc(AudioDeviceID dev, AudioDeviceIOProc proc) override {
        return real_.removeIOProc(dev, proc);
    }

private:
    AudioDriver& real_;
};

struct Bench {
    // The one driver asked for, made before the stop timer that wraps it.
    explicit Bench(const std::string& name) : driver(made(name)) {}

    AudioDriver* made(const std::string& name) {
        if (name == "pulse") return &pulse.emplace();
        if (name == "pipewire") return &pipewire.emplace();
        return &rtaudio.emplace();
    }

    std::optional<RtAudioDriver> rtaudio;
    std::optional<PulseAudioDriver> pulse;
    std::optional<PipeWireDriver> pipewire;
    AudioDriver* driver;
    StopTimer timer{*driver};
    Sinewave engine;

    bool setup() {
        AudioHardwareInstallDriver(&timer);
        engine.setup();
        if (!engine.initialized) return false;
        setTestVoices(engine);
        return true;
    }

    void report() const {
        if (rtaudio)
            std::printf("underflows reported by the library: %llu; broken streams: %llu\n",
                        static_cast<unsigned long long>(rtaudio->underflowCount()),
                        static_cast<unsigned long long>(rtaudio->streamFailureCount()));
        if (pulse)
            std::printf("underflows reported by the server: %llu; streams ended on their own: %llu\n",
                        static_cast<unsigned long long>(pulse->underflowCount()),
                        static_cast<unsigned long long>(pulse->streamEndCount()));
        // The graph's own dropouts show in the monitor's recording (dropouts).
        if (pipewire)
            std::printf("streams ended on their own: %llu\n",
                        static_cast<unsigned long long>(pipewire->streamEndCount()));
    }
};

int cpu(Bench& b, double seconds) {
    if (!b.engine.start()) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the start
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = cpuSeconds() - cpu0, wall = secondsSince(wall0);
    b.engine.stop();
    std::printf("CPU while playing %.0f s: %.2f %% of one core\n", wall, 100.0 * cpu / wall);
    b.report();
    return 0;
}

// Silent frames inside what was played: the server filled in for a buffer
// that came too late. Noise and sines are never exactly 0 in both ears.
int dropouts(Bench& b, double seconds) {
    MonitorRecorder recorder(seconds + 5);
    if (!recorder.start() || !recorder.waitForData(5)) return 1;
    if (!b.engine.start()) return 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    b.engine.stop();
    // With every core busy the recording runs behind: it ends once all that
    // was played has been read, and 0.1 s of silence after it.
    recorder.waitForSilenceAfterSound(MonitorRecorder::kSampleRate / 10, 10);
    recorder.stop();
    const std::vector<float>& s = recorder.samples();
    const std::size_t frames = s.size() / kStereoChannels;
    auto silent = [&](std::size_t f) {
        return s[kStereoChannels * f] == 0 && s[kStereoChannels * f + 1] == 0;
    };
    std::size_t first = 0, last = frames;
    while (first < frames && silent(first)) ++first;
    while (last > first && silent(last - 1)) --last;
    std::size_t holes = 0, holeFrames = 0;
    for (std::size_t f = first; f < last; ++f) {
        if (!silent(f)) continue;
        holes += (f == first || !silent(f - 1));
        ++holeFrames;
    }
    std::printf("played %.2f s: %zu dropouts, %zu silent frames\n",
                double(last - first) / MonitorRecorder::kSampleRate, holes, holeFrames);
    b.report();
    return 0;
}

int latency(Bench& b, double seconds) {
    if (!b.pipewire) return 2;
    if (!b.engine.start()) return 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const PipeWireDriver::ReportedLatency told = b.pipewire->reportedLatency();
    b.engine.stop();
    std::printf("delay to the sink %.1f ms + the graph's cycle %.1f ms = %.1f ms\n", 1e3 * told.delay,
                1e3 * told.cycle, 1e3 * (told.delay + told.cycle));
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int stops(Bench& b, int count) {
    std::vector<double> whole;
    for (int i = 0; i < count; ++i) {
        if (!b.engine.start()) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto begin = Clock::now();
        if (!b.engine.stop()) return 1;
        whole.push_back(secondsSince(begin));
    }
    const auto& device = b.timer.stops;
    std::printf("AudioDeviceStop over %d stops: median %.1f ms, longest %.1f ms\n", count,
                1e3 * median(device), 1e3 * *std::max_element(device.begin(), device.end()));
    std::printf("stop (AudioDeviceStop + AudioDeviceRemoveIOProc): median %.1f ms, longest %.1f ms\n",
                1e3 * median(whole), 1e3 * *std::max_element(whole.begin(), whole.end()));
    b.report();
    return 0;
}

// Start to the first sounding frame read from the sink's monitor: an upper
// bound, the monitor's own 10 ms chunks included.
int firstSound(Bench& b, int count) {
    std::vector<double> delays;
    for (int i = 0; i < count; ++i) {
        MonitorRecorder recorder(3);
        if (!recorder.start() || !recorder.waitForData(5)) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto begin = Clock::now();
        if (!b.engine.start()) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        b.engine.stop();
        recorder.stop();
        delays.push_back(std::chrono::duration<double>(recorder.firstSoundRead() - begin).count());
    }
    std::printf("start to first sound over %d starts: median %.1f ms, longest %.1f ms\n", count,
                1e3 * median(delays), 1e3 * *std::max_element(delays.begin(), delays.end()));
    b.report();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string driver = "rtaudio";
    if (args.size() >= 2 && args[0] == "--driver") {
        const bool known = args[1] == "pulse" || args[1] == "rtaudio" || args[1] == "pipewire";
        driver = args[1];
        args.erase(args.begin(), known ? args.begin() + 2 : args.end());
    }
    const std::string mode = !args.empty() ? args[0] : "";
    const double amount = args.size() > 1 ? std::atof(args[1].c_str()) : 20;
    if (mode != "cpu" && mode != "dropouts" && mode != "latency" && mode != "stops" && mode != "firstsound") {
        std::fprintf(stderr, "usage: sound_bench [--driver rtaudio|pulse|pipewire] cpu|dropouts|latency SECONDS"
                             " | stops|firstsound COUNT\n");
        return 2;
    }
    Bench b(driver);
    if (!b.setup()) return 1;
    if (mode == "cpu") return cpu(b, amount);
    if (mode == "dropouts") return dropouts(b, amount);
    if (mode == "latency") return latency(b, amount);
    if (mode == "firstsound") return firstSound(b, std::max(1, int(amount)));
    return stops(b, std::max(1, int(amount)));
}
