#pragma once
// The renderer's command line. Every value is checked against the bounds of
// the window's controls before anything is written.

#include "cli/RenderSettings.h"

#include <optional>
#include <string_view>

enum ExitCode : int { kExitSuccess = 0, kExitWriteFailed = 1, kExitBadUsage = 2 };

struct ParsedCommandLine {
    std::optional<RenderSettings> settings;  // empty: nothing to render, exit with exitCode
    int exitCode = kExitSuccess;
};

// Prints help, or a message naming the option at fault, itself.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// "SECONDS", "M:SS" or "H:MM:SS" to whole seconds; empty if malformed.
std::optional<std::uint32_t> parseLength(std::string_view text);
