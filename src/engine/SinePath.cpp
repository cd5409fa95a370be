#include "engine/SinePath.h"

#include <atomic>
#include <cmath>

#if BINAURAL_AVX2_SINES
// SinePathAvx2.cpp, the one file built with AVX2 instructions.
void frameSinesAvx2(double left, double leftTwo, double right, double rightTwo, double sines[4]);
#endif

namespace {

void frameSinesScalar(double left, double leftTwo, double right, double rightTwo, double sines[4]) {
    sines[0] = std::sin(left);
    sines[1] = std::sin(leftTwo);
    sines[2] = std::sin(right);
    sines[3] = std::sin(rightTwo);
}

bool cpuRunsAvx2Sines() {
#if BINAURAL_AVX2_SINES
    // This runs among the static initialisers, perhaps before the compiler's
    // own CPU detection has.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

const bool avx2SinesRun = cpuRunsAvx2Sines();

// Constant-initialised to the reference, so that it is valid at any time.
constinit std::atomic<SinePath> current{SinePath::scalar};

SinePath applyLaunchChoice() {
    const SinePath path = avx2SinesRun ? SinePath::avx2 : SinePath::scalar;
    current.store(path, std::memory_order_relaxed);
    return path;
}

const SinePath chosenAtLaunch = applyLaunchChoice();

}  // namespace

bool sinePathAvailable(SinePath path) { return path == SinePath::scalar || avx2SinesRun; }

const char* sinePathName(SinePath path) { return path == SinePath::avx2 ? "avx2" : "scalar"; }

SinePath launchSinePath() { return chosenAtLaunch; }

SinePath sinePath() { return current.load(std::memory_order_relaxed); }

bool setSinePath(SinePath path) {
    if (!sinePathAvailable(path)) return false;
    current.store(path, std::memory_order_relaxed);
    return true;
}

FrameSines frameSines([[maybe_unused]] SinePath path) {
#if BINAURAL_AVX2_SINES
    if (path == SinePath::avx2 && avx2SinesRun) return frameSinesAvx2;
#endif
    return frameSinesScalar;
}
