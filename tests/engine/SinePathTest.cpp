// The vector sine path against the libm reference: its sines against the exact
// sine, and whole renders of both paths side by side.

#include "tests/engine/EngineFixture.h"
#include "engine/PinkNoise.h"
#include "engine/SinePath.h"
#include "hal/StreamFormat.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

__extension__ typedef __float128 Quad;

// libquadmath's, declared as <quadmath.h> declares them: that header sits in
// GCC's private include folder, which clang does not search.
extern "C" {
Quad sinq(Quad);
Quad acosq(Quad);
Quad fabsq(Quad);
Quad ldexpq(Quad, int);
int ilogbq(Quad);
}

namespace {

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
                         RowName());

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

// The same record rendered on each path, call by call. The noise seed is one
// for the process and every call advances it, so the two paths run in two
// processes forked from one: both start from the same seed and state, the
// child renders the libm reference and streams each call's samples and
// running state to the parent, which renders the vector path and compares.
struct SamenessRun {
    const char* name;
    double startHours;  // the phases start where this much play leaves them
    int minutes;        // of audio rendered on each path
};

// One call's output as the reference child sends it.
struct CallRecord {
    float samples[kStereoChannels * kFrames];
    std::uint64_t state[10];
};

class SinePathSameness : public EngineOnTestDevice, public ::testing::WithParamInterface<SamenessRun> {
protected:
    void SetUp() override {
        EngineOnTestDevice::SetUp();
        device.setStreamFormat(TestAudioDevice::floatStereoFormat(kRate));
        device.setBufferSize(kStereoFloatBytesPerFrame * kFrames);
    }
    void TearDown() override {
        setSinePath(launchSinePath());
        EngineOnTestDevice::TearDown();
    }

    void start(double startHours) {
        applySetting(0);
        setupAndCapture();
        ASSERT_TRUE(engine.start());
        const double frames = startHours * 3600 * kRate;
        engine.phase_left = 1505 * 2 * 3.14159265359 / kRate * frames;
        engine.phase_leftTwo = 1402 * 2 * 3.14159265359 / kRate * frames;
        engine.phase_right = 1495 * 2 * 3.14159265359 / kRate * frames;
        engine.phase_rightTwo = 1398 * 2 * 3.14159265359 / kRate * frames;
    }

    // Settings that both voices and the noise move through, every 30 s.
    void applySetting(int index) {
        struct Setting {
            double carry, pan, amp, carryTwo, panTwo, ampTwo, volume;
        };
        static const Setting settings[] = {{1500, 10, 0.3, 1400, 4, 0.2, 0.5},
                                           {200, 8, 0.4, 300, -6, 0.3, 0.8},
                                           {40, 2.5, 0.05, 60, 1, 0.45, 0.2},
                                           {1000, -12, 0.5, 990, 7, 0.5, 1.0}};
        const Setting& s = settings[index % std::size(settings)];
        engine.setFreqVal(s.carry);
        engine.setPanVal(s.pan);
        engine.setAmpVal(s.amp);
        engine.setFreqValTwo(s.carryTwo);
        engine.setPanValTwo(s.panTwo);
        engine.setAmpValTwo(s.ampTwo);
        engine.setNoiseVal(s.volume);
    }

    void renderCall(int call, CallRecord& out) {
        if (call % (kCallsPerMinute / 2) == 0) applySetting(call / (kCallsPerMinute / 2));
        AudioBufferList list{1, {{2, sizeof out.samples, out.samples}}};
        appIOProc(engine.device, nullptr, nullptr, nullptr, &list, nullptr, static_cast<sinewavedef*>(&engine));
        const double state[10] = {engine.phase_left,    engine.phase_right,    engine.ampz,
                                  engine.freqz_left,    engine.freqz_right,    engine.phase_leftTwo,
                                  engine.phase_rightTwo, engine.ampzTwo,       engine.freqz_leftTwo,
                                  engine.freqz_rightTwo};
        for (int i = 0; i < 10; ++i) out.state[i] = std::bit_cast<std::uint64_t>(state[i]);
    }

    // The child's side: render on libm and send every call; never returns.
    [[noreturn]] void streamReference(int fd, int calls) {
        setSinePath(SinePath::scalar);
        CallRecord record;
        for (int call = 0; call < calls; ++call) {
            renderCall(call, record);
            if (!writeAll(fd, &record, sizeof record)) _exit(1);
        }
        _exit(0);
    }

    static bool writeAll(int fd, const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    static bool readAll(int fd, void* data, std::size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
};

TEST_P(SinePathSameness, SamplesWithinOneFloatUlpAndTheDoubleStateExact) {
    if (!avx2Runs()) GTEST_SKIP() << kNoAvx2;
    const SamenessRun run = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(run.startHours));
    const int calls = run.minutes * kCallsPerMinute;

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        signal(SIGPIPE, SIG_DFL);  // the parent gave up: end quietly
        streamReference(pipeFds[1], calls);
    }
    close(pipeFds[1]);
    // However the comparison ends, the child is not left blocked on the pipe.
    struct ChildGuard {
        int fd;
        pid_t pid;
        ~ChildGuard() {
            close(fd);
            int status;
            waitpid(pid, &status, 0);
        }
    } guard{pipeFds[0], child};

    setSinePath(SinePath::avx2);
    CallRecord expected, actual;
    long samplesDiffering = 0;
    std::int64_t worst = 0;
    for (int call = 0; call < calls; ++call) {
        renderCall(call, actual);
        ASSERT_TRUE(readAll(pipeFds[0], &expected, sizeof expected)) << "the reference stopped at call " << call;
        ASSERT_EQ(std::memcmp(actual.state, expected.state, sizeof actual.state), 0)
            << "running state differs after call " << call;
        for (int i = 0; i < int(kStereoChannels) * kFrames; ++i) {
            const std::int64_t ulps = floatUlps(actual.samples[i], expected.samples[i]);
            samplesDiffering += ulps != 0;
            worst = std::max(worst, ulps);
            if (ulps > 1)
                FAIL() << "call " << call << " sample " << i << ": " << actual.samples[i] << " vs "
                       << expected.samples[i];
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
                         RowName());

// Hours of phase, for bench/sameness-long.sh: too long for every test run.
INSTANTIATE_TEST_SUITE_P(DISABLED_Night, SinePathSameness,
                         ::testing::Values(SamenessRun{"FourHoursFromStart", 0, 240},
                                           SamenessRun{"AnHourAfterEightHours", 8, 60},
                                           SamenessRun{"AnHourAfterADay", 24, 60},
                                           SamenessRun{"AnHourAfterAWeek", 168, 60}),
                         RowName());
