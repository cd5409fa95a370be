#pragma once
// One option line of a sequence file. Internal to the program library.

#include "program/SequenceFile.h"

namespace program::detail {

inline constexpr std::size_t kMaxOptionWords = 32;

// Reads every option on the line into `file`; -i and -p take the rest of it.
bool readOptionLine(const std::vector<std::string_view>& words, int line, SequenceFile& file, std::string& message);

}  // namespace program::detail
