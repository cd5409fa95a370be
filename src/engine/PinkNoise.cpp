/*
 * Produces pink noise a frame at a time from a linear congruential generator. Each state keeps a
 * running sum of its rows, so a frame replaces at most one row rather than adding them all up.
 * Every state draws from the one seed, and pinkReset must run before the first pinkNext.
 */
#include "engine/PinkNoise.h"

namespace {

// One seed for the whole process; only GenerateRandomNumber touches it, and
// only the render thread calls that.
std::uint32_t randSeed = 22222;

// A 32-bit draw read as signed and shifted right arithmetically by 2.
std::int32_t draw() {
    const auto value = static_cast<std::int32_t>(GenerateRandomNumber());
    return value >> 2;
}

// 32-bit wrapping addition without signed overflow.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrappingSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Needs a nonzero index, as the loop would never end on 0. Index 12 (binary 1100) gives 2.
int trailingZeros(std::int32_t index) {
    int numZeros = 0;
    std::int32_t n = index;
    while ((n & 1) == 0) {
        n = n >> 1;
        numZeros++;
    }
    return numZeros;
}

}  // namespace

std::uint32_t GenerateRandomNumber() {
    randSeed = randSeed * 196314165u + 907633515u;
    return randSeed;
}

void pinkReset(PinkNoiseState* state) {
    state->pinkIndex = 0;
    state->pinkIndexMask = 31;
    state->pmax = static_cast<std::int32_t>(0xC0000000u);
    state->pinkScalar = 1.0f / static_cast<float>(state->pmax);
    // Indices 1 to 31 have at most four trailing zeros, so only rows 0 to 4 are used.
    for (int row = 0; row < 5; ++row) state->pinkRows[row] = 0;
    state->pinkRunningSum = 0;
}

float pinkNext(PinkNoiseState* state) {
    state->pinkIndex = (state->pinkIndex + 1) & state->pinkIndexMask;
    if (state->pinkIndex != 0) {
        const int numZeros = trailingZeros(state->pinkIndex);
        // Taking the old value out before adding the new keeps the sum equal to the rows' total,
        // modulo 2^32.
        state->pinkRunningSum = wrappingSub(state->pinkRunningSum, state->pinkRows[numZeros]);
        const std::int32_t newRandom = draw();
        state->pinkRunningSum = wrappingAdd(state->pinkRunningSum, newRandom);
        state->pinkRows[numZeros] = newRandom;
    }
    const std::int32_t newRandom = draw();
    const std::int32_t sum = wrappingAdd(state->pinkRunningSum, newRandom);
    return static_cast<float>(sum) * state->pinkScalar;
}
