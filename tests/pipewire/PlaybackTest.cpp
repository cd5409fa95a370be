// What reaches the ear through the PipeWire driver: the sink's monitor is
// recorded through pipewire-pulse and held against the tones the settings
// describe; the stop ramps down without a step; the stream says who it is.

#include "PipeWireFixture.h"
#include "Spectrum.h"
#include "StreamFormat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = MonitorRecorder::kSampleRate;

struct Ears {
    std::vector<double> left, right;
};

// The stretch [from, from + count) of a recording, one vector per ear.
Ears ears(const std::vector<float>& interleaved, std::size_t from, std::size_t count) {
    Ears out;
    for (std::size_t f = from; f < from + count; ++f) {
        out.left.push_back(interleaved[kStereoChannels * f]);
        out.right.push_back(interleaved[kStereoChannels * f + 1]);
    }
    return out;
}

std::size_t firstSound(const std::vector<float>& s, std::size_t fromFrame) {
    for (std::size_t f = fromFrame; f < s.size() / kStereoChannels; ++f)
        if (s[kStereoChannels * f] != 0 || s[kStereoChannels * f + 1] != 0) return f;
    return s.size() / kStereoChannels;
}

std::size_t lastSound(const std::vector<float>& s) {
    for (std::size_t f = s.size() / kStereoChannels; f-- > 0;)
        if (s[kStereoChannels * f] != 0 || s[kStereoChannels * f + 1] != 0) return f;
    return 0;
}

// The largest change from one frame to the next, in either ear.
double largestStep(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double step = 0;
    for (std::size_t f = from + 1; f < to; ++f)
        for (unsigned c = 0; c < kStereoChannels; ++c)
            step = std::max(step, double(std::fabs(s[kStereoChannels * f + c] - s[kStereoChannels * (f - 1) + c])));
    return step;
}

}  // namespace

class PipeWirePlayback : public OnPrivatePipeWire {};

TEST_F(PipeWirePlayback, BothVoicesReachTheEarAsSetAndTheStopRampsDown) {
    recordMonitor(recorder);
    CapturedStderr printed;
    engine.setup();
    setTestVoices(engine);
    ASSERT_TRUE(engine.start());
    sleepFor(2.0);
    ASSERT_TRUE(engine.stop());
    sleepFor(0.2);
    recorder.stop();
    EXPECT_EQ(printed.text(), setupLines(4096, 48000)) << "only setup prints";

    const std::vector<float>& rec = recorder.samples();
    const std::size_t start = firstSound(rec, 0), end = lastSound(rec);
    ASSERT_GE(end - start, std::size_t(1.9 * kRate)) << "the sound broke off or never came";
    // No gap: a dropout would leave a run of silent frames inside the sound.
    for (std::size_t f = start; f < end; f = firstSound(rec, f + 1))
        ASSERT_LT(firstSound(rec, f + 1) - f, 8u) << "a gap at frame " << f;

    // The spectrum of 1.5 s of steady sound, past the glide from 0 Hz.
    const Ears steady = ears(rec, start + std::size_t(0.3 * kRate), std::size_t(1.5 * kRate));
    const Spectrum left(steady.left, kRate), right(steady.right, kRate);
    struct Expected {
        const char* what;
        const Spectrum& ear;
        double lo, hi, hz, amplitude;
    };
    const Expected tones[] = {
        {"voice one, left", left, 150, 250, 205, 0.3},  {"voice one, right", right, 150, 250, 195, 0.3},
        {"voice two, left", left, 250, 350, 302, 0.2},  {"voice two, right", right, 250, 350, 298, 0.2},
    };
    for (const Expected& t : tones) {
        const Tone found = t.ear.strongest(t.lo, t.hi);
        EXPECT_NEAR(found.hz, t.hz, 0.5) << t.what;
        EXPECT_NEAR(found.amplitude, t.amplitude, 0.05 * t.amplitude) << t.what;
    }

    // The stop: over its last 15 ms the sound moves no faster than it did
    // while it played, and it ends there.
    const std::size_t rampStart = end - std::min<std::size_t>(end - start, std::size_t(0.015 * kRate));
    EXPECT_LE(largestStep(rec, rampStart, end + 2), largestStep(rec, start, rampStart));
    const double lastLevel = std::max(std::fabs(rec[kStereoChannels * end]), std::fabs(rec[kStereoChannels * end + 1]));
    EXPECT_LT(lastLevel, 0.01) << "the stream ended on a step";
}

// The server's view of the stream: who it is, that no sink is pinned, and
// the latency it asked for.
TEST_F(PipeWirePlayback, TheStreamSaysWhoItIsAndFollowsTheDefault) {
    startPlaying();
    sleepFor(0.3);
    const std::string inputs = session.pactl({"list", "sink-inputs"});
    for (const char* line : {"application.name = \"Binaural Beats\"", "application.id = \"binaural-beats\"",
                             "application.icon_name = \"binaural-beats\"", "media.role = \"music\"",
                             "media.category = \"Playback\"", "node.latency = \"512/48000\""})
        EXPECT_NE(inputs.find(line), std::string::npos) << line << " in\n" << inputs;
    EXPECT_EQ(inputs.find("target.object"), std::string::npos) << "a sink is pinned:\n" << inputs;
    EXPECT_EQ(inputs.find("node.target"), std::string::npos) << "a sink is pinned:\n" << inputs;
    EXPECT_TRUE(engine.stop());
}
