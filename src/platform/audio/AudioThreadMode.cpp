#include "platform/audio/AudioThreadMode.h"

#include <pthread.h>
#include <sched.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace audio_thread {

namespace {

// Above every ordinary thread, below the sound servers' own audio threads.
constexpr int kRealtimePriority = 4;

#if defined(__SSE__)
constexpr unsigned kFlushToZero = 0x8000;       // MXCSR FTZ
constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR DAZ
#endif

}  // namespace

void flushDenormals() noexcept {
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
#elif defined(__aarch64__)
    unsigned long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr | (1ul << 24)));  // FZ
#endif
}

void prepareOnce() noexcept {
    thread_local bool prepared = false;
    if (prepared) return;
    prepared = true;
    flushDenormals();
    // A library's own realtime thread (PipeWire's data loop) may run higher already.
    int policy = SCHED_OTHER;
    sched_param param{};
    const bool realtime = pthread_getschedparam(pthread_self(), &policy, &param) == 0 &&
                          (policy == SCHED_FIFO || policy == SCHED_RR);
    if (realtime && param.sched_priority >= kRealtimePriority) return;
    param.sched_priority = kRealtimePriority;
    pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

}  // namespace audio_thread
