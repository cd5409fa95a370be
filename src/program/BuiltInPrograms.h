#pragma once
// The programs that come with the application, compiled in from
// resources/programs/, so the window and the renderer need no files on disk.

#include <span>
#include <string_view>

namespace program {

struct BuiltInProgram {
    std::string_view name;  // the file's name without ".sbg", e.g. "wind-down"
    std::string_view text;  // the whole sequence file
};

// In the order a menu lists them.
std::span<const BuiltInProgram> builtInPrograms();

}  // namespace program
