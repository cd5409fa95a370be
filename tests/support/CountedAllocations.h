#pragma once
// Every operator new of the process, counted while `counting` is set. A suite
// that proves something allocates nothing compiles CountedAllocations.cpp
// into its own binary, which then replaces the global operator new.

#include <atomic>

namespace testing_support {

extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

// Makes one allocation while counting and returns the count after it, so a
// suite can see that the counter counts at all.
long allocationsAfterAProbe();

}  // namespace testing_support
