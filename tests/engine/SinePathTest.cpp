// The vector sine path against the libm reference: its sines against the exact
// sine, and whole renders of both paths side by side.

#include "EngineFixture.h"
#include "PinkNoise.h"
#include "SinePath.h"

#include <quadmath.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

__extension__ typedef __float128 Quad;

constexpr double kRate = 48000.0;
constexpr int kFrames = 512;
constexpr int kCallsPerMinute = static_cast<int>(60 * kRate) / kFrames;

bool avx2Runs() { return sinePathAvailable(SinePath::avx2); }
const char* const kNoAvx2 = "no AVX2 sine path here (the CPU lacks AVX2 or FMA, or the build left it out)";

// |sine - sin(phase)| in units in the last place of the exact sine, which
// libquadmath gives to some 30 more digits than a double holds.
double ulpsFromExact(double phase, double sine) {
    const Quad exact = sinq(static_cast<Quad>(phase));
    const int exponent = std::max(ilogbq(exact), -1022);
    return static_cast<double>(fabsq(static_cast<Quad>(sine) - exact) / ldexpq(1, exponent - 52));
}

// Distance between two values in representable steps; +0 and -0 are one value.
template <class Bits, class Real>
std::int64_t ulpsApart(Real a, Real b) {
    const auto ordered = [](Real r) {
        const auto bits = std::bit_cast<Bits>(r);
        const Bits magnitude = bits & std::numeric_limits<Bits>::max();
        return bits < 0 ? -std::int64_t{magnitude} : std::int64_t{magnitude};
    };
    return std::abs(ordered(a) - ordered(b));
}
std::int64_t floatUlps(float a, float b) { return ulpsApart<std::int32_t>(a, b); }
std::int64_t doubleUlps(double a, double b) { return ulpsApart<std::int64_t>(a, b); }

}  // namespace

// Phases from a stretch of play, drawn at random, plus the doubles nearest to
// multiples of pi in it, where the sine is smallest and range reduction is
// hardest.
struct PhaseRange {
    const char* name;
    double from, to;  // radians
};

class SineKernel : public ::testing::TestWithParam<PhaseRange> {};

TEST_P(SineKernel, Avx2SinesAreWithinOneUlpOfTheExactSine) {
    if (!avx2Runs()) GTEST_SKIP() << kNoAvx2;
    const PhaseRange range = GetParam();
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> within(range.from, range.to);
    std::vector<double> phases;
    for (int i = 0; i < 200000; ++i) phases.push_back(within(random));
    const Quad pi = acosq(-1);
    const double firstMultiple = std::ceil(range.from / M_PI);
    const double step = std::max(1.0, std::floor((range.to - range.from) / M_PI / 4000));
    for (int k = 0; k < 4000; ++k) phases.push_back(static_cast<double>((firstMultiple + k * step) * pi));

    double worstAvx2 = 0, worstLibm = 0;
    long differ = 0;
    std::int64_t apart = 0;  // largest distance from libm's sine, in doubles
    for (std::size_t i = 0; i + 4 <= phases.size(); i += 4) {
        double avx2[4], libm[4];
        const double* p = &phases[i];
        frameSines(SinePath::avx2)(p[0], p[1], p[2], p[3], avx2);
        frameSines(SinePath::scalar)(p[0], p[1], p[2], p[3], libm);
        for (int lane = 0; lane < 4; ++lane) {
            const double phase = phases[i + lane];
            worstAvx2 = std::max(worstAvx2, ulpsFromExact(phase, avx2[lane]));
            worstLibm = std::max(worstLibm, ulpsFromExact(phase, libm[lane]));
            differ += avx2[lane] != libm[lane];
            apart = std::max(apart, doubleUlps(avx2[lane], libm[lane]));
        }
    }
    EXPECT_LE(worstAvx2, 1.0);
    EXPECT_LE(apart, 1);
    std::printf("%s: worst error avx2 %.3f ULP, libm %.3f ULP; %ld of %zu sines differ, by at most %lld ULP\n",
                range.name, worstAvx2, worstLibm, differ, phases.size(), static_cast<long long>(apart));
}

// A 1.5 kHz carrier at 48 kHz runs 0.197 radians a frame: about 2.7e8 after
// eight hours, 8.2e8 after a day.
INSTANTIATE_TEST_SUITE_P(Stretches, SineKernel,
                         ::testing::Values(PhaseRange{"FirstMinutes", 0, 1e5},
                                           PhaseRange{"WhereLibmSlowsDown", 1e8, 1.1e8},
                                           PhaseRange{"AfterEightHours", 2.5e8, 3e8},
                                           PhaseRange{"AfterADay", 8e8, 8.5e8},
                                           PhaseRange{"AfterAYear", 2.9e11, 3e11},
                                           PhaseRange{"NegativeCarrier", -1e9, -1e8}),
                         CaseName());

TEST(SinePathSwitch, TakesOnlyWhatTheCpuRuns) {
    const SinePath before = sinePath();
    EXPECT_TRUE(setSinePath(SinePath::scalar));
    EXPECT_EQ(sinePath(), SinePath::scalar);
    EXPECT_EQ(setSinePath(SinePath::avx2), avx2Runs());
    EXPECT_EQ(sinePath(), avx2Runs() ? SinePath::avx2 : SinePath::scalar);
    // A kernel asked for where it cannot run is the reference.
    if (!avx2Runs()) {
        EXPECT_EQ(frameSines(SinePath::avx2), frameSines(SinePath::scalar));
    }
    setSinePath(before);
}

// Two records with the same settings, one rendered on each path, call by call.
// The noise seed is one for the process and every call advances it by its
// draws, so no two calls can see the same noise unless the seed is put back:
// the vector call renders from the seed the reference call started from.
struct SamenessRun {
    const char* name;
    double startHours;  // the phases start where this much play leaves them
    int minutes;        // of audio rendered on each path
};

class SinePathSameness : public EngineOnTestDevice, public ::testing::WithParamInterface<SamenessRun> {
protected:
    void SetUp() override {
        EngineOnTestDevice::SetUp();
        device.setStreamFormat(TestAudioDevice::floatStereoFormat(kRate));
        device.setBufferSize(8 * kFrames);
    }
    void TearDown() override {
        setSinePath(launchSinePath());
        EngineOnTestDevice::TearDown();
    }

    // Both records set up and started; the vector path renders `engine`.
    void startBoth() {
        for (Sinewave* record : {&reference, &engine}) {
            ::testing::internal::CaptureStderr();
            record->setup();
            ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(record->start());
        }
    }

    // Settings that both voices and the noise move through, both records alike.
    void applySetting(int index) {
        struct Setting {
            double carry, pan, amp, carryTwo, panTwo, ampTwo, volume;
        };
        static const Setting settings[] = {{1500, 10, 0.3, 1400, 4, 0.2, 0.5},
                                           {200, 8, 0.4, 300, -6, 0.3, 0.8},
                                           {40, 2.5, 0.05, 60, 1, 0.45, 0.2},
                                           {1000, -12, 0.5, 990, 7, 0.5, 1.0}};
        const Setting& s = settings[index % std::size(settings)];
        for (Sinewave* record : {&reference, &engine}) {
            record->setFreqVal(s.carry);
            record->setPanVal(s.pan);
            record->setAmpVal(s.amp);
            record->setFreqValTwo(s.carryTwo);
            record->setPanValTwo(s.panTwo);
            record->setAmpValTwo(s.ampTwo);
            record->setNoiseVal(s.volume);
        }
    }

    static void placePhases(Sinewave& record, double hours) {
        const double frames = hours * 3600 * kRate;
        record.phase_left = 1505 * 2 * 3.14159265359 / kRate * frames;
        record.phase_leftTwo = 1402 * 2 * 3.14159265359 / kRate * frames;
        record.phase_right = 1495 * 2 * 3.14159265359 / kRate * frames;
        record.phase_rightTwo = 1398 * 2 * 3.14159265359 / kRate * frames;
    }

    static void render(Sinewave& record, std::vector<float>& out) {
        AudioBufferList list{1, {{2, static_cast<UInt32>(out.size() * sizeof(float)), out.data()}}};
        appIOProc(record.device, nullptr, nullptr, nullptr, &list, nullptr, static_cast<sinewavedef*>(&record));
    }

    static std::array<std::uint64_t, 10> runningState(const Sinewave& r) {
        const double state[10] = {r.phase_left,    r.phase_right,    r.ampz,    r.freqz_left,    r.freqz_right,
                                  r.phase_leftTwo, r.phase_rightTwo, r.ampzTwo, r.freqz_leftTwo, r.freqz_rightTwo};
        std::array<std::uint64_t, 10> bits;
        for (int i = 0; i < 10; ++i) bits[i] = std::bit_cast<std::uint64_t>(state[i]);
        return bits;
    }

    Sinewave reference;
};

TEST_P(SinePathSameness, SamplesWithinOneFloatUlpAndTheDoubleStateExact) {
    if (!avx2Runs()) GTEST_SKIP() << kNoAvx2;
    const SamenessRun run = GetParam();
    applySetting(0);
    ASSERT_NO_FATAL_FAILURE(startBoth());
    placePhases(reference, run.startHours);
    placePhases(engine, run.startHours);

    std::vector<float> expected(2 * kFrames), actual(2 * kFrames);
    long samplesDiffering = 0;
    std::int64_t worst = 0;
    const int calls = run.minutes * kCallsPerMinute;
    for (int call = 0; call < calls; ++call) {
        if (call % (kCallsPerMinute / 2) == 0) applySetting(call / (kCallsPerMinute / 2));
        const std::uint32_t seed = currentRandSeed();
        setSinePath(SinePath::scalar);
        render(reference, expected);
        const std::uint32_t seedAfter = currentRandSeed();
        restoreRandSeed(seed);
        setSinePath(SinePath::avx2);
        render(engine, actual);
        ASSERT_EQ(currentRandSeed(), seedAfter) << "call " << call;
        ASSERT_EQ(runningState(engine), runningState(reference)) << "call " << call;
        for (int i = 0; i < 2 * kFrames; ++i) {
            const std::int64_t ulps = floatUlps(actual[i], expected[i]);
            samplesDiffering += ulps != 0;
            worst = std::max(worst, ulps);
            if (ulps > 1) FAIL() << "call " << call << " sample " << i << ": " << actual[i] << " vs " << expected[i];
        }
    }
    RecordProperty("samples", std::to_string(2L * kFrames * calls));
    RecordProperty("samplesDiffering", std::to_string(samplesDiffering));
    std::printf("%s: %ld of %ld samples differ (at most %lld float ULP)\n", run.name, samplesDiffering,
                2L * kFrames * calls, static_cast<long long>(worst));
}

INSTANTIATE_TEST_SUITE_P(Play, SinePathSameness,
                         ::testing::Values(SamenessRun{"TenMinutesFromStart", 0, 10},
                                           SamenessRun{"AMinuteAfterEightHours", 8, 1},
                                           SamenessRun{"AMinuteAfterADay", 24, 1}),
                         CaseName());

// Hours of phase, for bench/sameness-long.sh: too long for every test run.
INSTANTIATE_TEST_SUITE_P(DISABLED_Night, SinePathSameness,
                         ::testing::Values(SamenessRun{"FourHoursFromStart", 0, 240},
                                           SamenessRun{"AnHourAfterEightHours", 8, 60},
                                           SamenessRun{"AnHourAfterADay", 24, 60},
                                           SamenessRun{"AnHourAfterAWeek", 168, 60}),
                         CaseName());
