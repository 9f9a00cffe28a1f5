// Text the program did not write itself (a process name, the first line of
// somebody else's file) on its way to a terminal, where control bytes would
// act as escape sequences.
#pragma once

#include <string>
#include <string_view>

// Bytes below 0x20 and DEL.
bool is_terminal_control(char c);

// The text with every control byte replaced by '?'.
std::string printable_text(std::string_view text);
