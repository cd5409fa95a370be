#pragma once
// Pink noise by summing rows of random values: five rows, row k replaced every
// 2^(k+1) frames, plus one fresh white value per frame. All integer arithmetic
// is 32-bit two's complement and wraps.

#include <cstdint>

struct PinkNoiseState {
    std::int32_t pinkIndex;
    std::int32_t pinkIndexMask;
    std::int32_t pmax;
    float pinkScalar;
    std::int32_t pinkRows[32];
    std::int32_t pinkRunningSum;
};

// Advances the process-wide seed (22222 at launch, never reset) and returns it.
std::uint32_t GenerateRandomNumber();

void pinkReset(PinkNoiseState* state);
// One frame's noise value, in [-2.0, +2.0].
float pinkNext(PinkNoiseState* state);
