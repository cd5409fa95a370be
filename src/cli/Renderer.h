#pragma once
// Drives the engine on the file device exactly as the window drives it on the
// sound server: setup, the seven setters in the control panel's order and
// units, start, one render call per buffer (a program moving the controls
// before each), stop.

#include "cli/RenderSettings.h"

#include <cstdint>
#include <functional>
#include <string>

// The buffer the file device reports: 512 frames, as a typical sound server.
inline constexpr UInt32 kRenderBufferFrames = 512;

using RenderProgress = std::function<void(std::uint64_t framesDone, std::uint64_t framesTotal)>;

// Writes the whole sound to fd. False with a message in *error when the file
// could not be written; the file's content is then incomplete.
bool renderToFile(const RenderSettings& settings, int fd, const RenderProgress& progress, std::string* error);
