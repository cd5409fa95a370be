#pragma once
// Reads a sequence file into a Program. A file this player cannot play as
// written is refused whole, with the place and the reason, rather than
// played differently from what its author meant.

#include "program/Program.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace program {

// Larger files are refused unread: no program needs that much text.
inline constexpr std::size_t kMaxFileBytes = 1 << 20;
// The most time-sequence lines a program may have once its blocks are spelt
// out; a few blocks that each use the next twice would otherwise run away.
inline constexpr int kMaxExpandedLines = 10000;

struct ParseError {
    std::string file;
    int line = 0;  // 0 when the fault is the file's, not a line's
    std::string message;

    // "FILE:LINE: message", or "FILE: message" for the whole file.
    std::string text() const;
};

struct ParseResult {
    std::optional<Program> program;  // empty when refused
    ParseError error;
};

// `fileName` only names the text in messages.
ParseResult parseProgram(std::string_view text, std::string_view fileName);
// Not a regular file (a FIFO, a device, a folder) is refused before it is opened.
ParseResult loadProgramFile(const std::string& path);

// A generated program from what would follow -p: "drop 00ds+", "slide t20
// 200+10/20 pink/20". `name` names it in messages.
ParseResult generate(std::string_view text, std::string_view name = "--generate");

}  // namespace program
