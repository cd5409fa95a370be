#pragma once
// Where the render call gets the four sines of a frame (left, leftTwo, right,
// rightTwo). Two interchangeable kernels: libm's sin, one phase at a time,
// which is the reference; and SLEEF's 4-lane double sine where the CPU has
// AVX2 and FMA, within 1 ULP of the exact sine and at the same cost however
// far the never-wrapped phases run up to 1e14 radians, decades of play
// (libm's slows down about four times past 1.05e8 radians, a few hours in).
//
// The dispatcher picks the fastest path the CPU runs, once, before main.
// Building with BINAURAL_AVX2_SINES=OFF leaves the reference alone; tests
// switch paths with setSinePath.

enum class SinePath { scalar, avx2 };

// The phases come by value, in registers: four stores read back as one vector
// load would stall store forwarding in every frame, half the cost of a render.
using FrameSines = void (*)(double left, double leftTwo, double right, double rightTwo, double sines[4]);

bool sinePathAvailable(SinePath path);
const char* sinePathName(SinePath path);

// What the dispatcher chose before main.
SinePath launchSinePath();
// What render calls use now: read once at the start of every call.
SinePath sinePath();
// Switches from the next render call on; any thread, any time. False, and
// nothing changes, when this CPU or this build cannot run the path.
bool setSinePath(SinePath path);

// The kernel of a path; the reference for a path that is not available.
FrameSines frameSines(SinePath path);
