#pragma once
// Plays a sound session on the file device exactly as the window plays it on
// the sound server: setup, the seven setters in the control panel's order and
// units or a program, start, one engine block per buffer (the session's feed
// before each), stop.

#include "cli/RenderSettings.h"

#include <cstdint>
#include <functional>
#include <string>

using RenderProgress = std::function<void(std::uint64_t framesDone, std::uint64_t framesTotal)>;

// Writes the whole sound to fd. False with a message in *error when the file
// could not be written; the file's content is then incomplete.
bool renderToFile(const RenderSettings& settings, int fd, const RenderProgress& progress, std::string* error);
