#pragma once
// Where this user's programs and drafts live, and the write that a file
// saved there goes through. Internal to the program library.

#include <string>
#include <string_view>

namespace program::detail {

// $XDG_DATA_HOME/binaural-beats/<leaf>, or ~/.local/share/... when that is
// unset, empty or relative; empty when there is no home to go by either.
std::string dataFolder(std::string_view leaf);

// All of `bytes` to `fd`, through interrupted and short writes.
bool writeAll(int fd, std::string_view bytes);

}  // namespace program::detail
