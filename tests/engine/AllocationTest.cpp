// The render call must not allocate: every operator new is counted while it runs.

#include "tests/engine/EngineFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The replacement pairs malloc with free by design; GCC cannot see that
// through the inlined operator new and warns at every vector it frees.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

class Allocation : public EngineOnTestDevice {};

TEST_F(Allocation, RenderCallsAllocateNothing) {
    setupWith(200, 10, 0.3, 300, 4, 0.2, 0.5);
    ASSERT_TRUE(engine.start());
    std::vector<float> buffer(1024);
    AudioBufferList list{1, {{2, 4096, buffer.data()}}};
    counting = true;
    for (int call = 0; call < 1000; ++call) {
        if (call == 500) engine.setFreqVal(400);  // a change mid-play takes the same path
        appIOProc(engine.device, nullptr, nullptr, nullptr, &list, nullptr, static_cast<sinewavedef*>(&engine));
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    // Sanity: the counter does count.
    counting = true;
    auto* probe = new int(1);
    counting = false;
    delete probe;
    EXPECT_EQ(allocations.load(), 1);
}
