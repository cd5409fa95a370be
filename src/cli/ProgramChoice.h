#pragma once
// What --program names: a sequence file, or one of the programs that come
// with the application. A value with a '/' in it or ending in ".sbg" is a
// file; anything else is a built-in program's name, so a file in the current
// folder that shares a built-in's name is reached as ./NAME.

#include "program/Program.h"

#include <optional>
#include <string>
#include <string_view>

struct ChosenProgram {
    std::optional<program::Program> program;  // empty when refused
    std::string error;                        // for the user: "FILE:LINE: message" for a file
};

bool namesAFile(std::string_view value);
ChosenProgram chooseProgram(const std::string& value);

// One line a built-in program: its name, its length and its description.
std::string builtInProgramList();
