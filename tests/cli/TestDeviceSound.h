#pragma once
// What the window would play, pumped from the test device: setup, the
// controls set, start, whole engine blocks at the rate with the controls
// set again before each, the stop fade on the last frames, stop. The
// renderer's float files must hold exactly these samples.

#include "engine/Sinewave.h"
#include "program/Program.h"

#include <cstdint>
#include <functional>
#include <vector>

// Sets the engine's controls as they are `framesDone` frames in.
using ControlsAt = std::function<void(Sinewave& engine, std::uint64_t framesDone)>;

std::vector<float> pumpedFromTestDevice(int rate, std::uint64_t frames, const ControlsAt& setControls);

// What a playing program sounds: a voice bank at the rate, one engine
// block at a time of the tone set at the block's first frame, with the stop
// fade on the last frames.
std::vector<float> bankBlocks(const program::Program& program, int rate, std::uint64_t frames);

// Bit for bit, naming the first sample that differs.
void expectSameSamples(const std::vector<float>& file, const std::vector<float>& pumped);
