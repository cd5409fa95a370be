#pragma once
// What the user typed, made safe to show on a terminal: control characters
// come out as escapes (\n, \t, \x1b), so a name or value quoted in a message
// can neither move the cursor nor restyle or retitle the terminal. Printable
// UTF-8 passes unchanged; bytes that are not UTF-8 are escaped as \xNN.

#include <string>
#include <string_view>

std::string printable(std::string_view text);
