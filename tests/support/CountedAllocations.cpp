#include "tests/support/CountedAllocations.h"

#include <cstdlib>
#include <new>

namespace testing_support {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

long allocationsAfterAProbe() {
    counting = true;
    auto* probe = new int(1);
    counting = false;
    delete probe;
    return allocations.load();
}
}  // namespace testing_support

// The replacement pairs malloc with free by design; GCC cannot see that
// through the inlined operator new and warns at every vector it frees.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (testing_support::counting.load(std::memory_order_relaxed))
        testing_support::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
