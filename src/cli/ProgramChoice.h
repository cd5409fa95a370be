#pragma once
// What --program names: a sequence file, one of the person's own programs,
// or one of the programs that come with the application. A value with a '/'
// in it or ending in ".sbg" is a file, so a file in the current folder that
// shares a program's name is reached as ./NAME; anything else is the
// person's own program of that name where there is one, else a built-in:
// a program saved under a built-in's name is the one they mean.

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

// One line a program, the built-ins then the person's own (marked "(mine)"):
// its name, its length and its description.
std::string programList();
