#pragma once
// Parses a test's program text, failing the test with the parser's message
// when it is refused.

#include "program/ProgramParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

inline std::optional<program::Program> parsed(std::string_view text) {
    program::ParseResult result = program::parseProgram(text, "test.sbg");
    if (!result.program) ADD_FAILURE() << result.error.text() << "\nin:\n" << text;
    return std::move(result.program);
}
