#pragma once
// What a recording of the sink's monitor must hold after the engine played
// the test voices (TestVoices.h): the checks every real driver's suites share.

#include <cstddef>
#include <vector>

// A recording of two plays, 2.5 s then 0.6 s with a pause between: from each
// play's first sounding frame whole 512-frame buffers hold exactly the tones
// gliding up from 0 Hz (no gap, no dropout), each stop ramps the sound down
// with no step and no rise, silence follows, and the steady stretch of the
// first play holds both voices in each ear and the noise at the set levels.
// Reports every difference as a test failure.
void expectTwoCleanPlays(const std::vector<float>& interleaved);

// At least seconds of sounding frames, at the recorder's rate.
bool soundIn(const std::vector<float>& interleaved, double seconds);
