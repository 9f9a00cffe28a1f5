// Text the program did not write itself (a process name, the first line of
// somebody else's file) on its way to a terminal, where control characters
// would act as escape sequences: C0 and DEL, and the C1 controls, which
// terminals also take in their UTF-8 form (C2 9B is a CSI).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes below 0x20 and DEL.
bool is_terminal_control(char c);

// The text with every control byte, and every C1 control written in UTF-8
// (U+0080..U+009F), replaced by one '?', and every byte that is not part of
// valid UTF-8 by one '?' each. Other UTF-8 stays as it is.
std::string printable_text(std::string_view text);

// True when printable_text would give the text back unchanged.
bool is_printable_text(std::string_view text);

// The longest outside text a message quotes whole.
constexpr std::size_t quoted_text_limit = 200;

// An outside text (an argument, a variable, a path) as a message quotes it:
// printable_text, and when that is longer than quoted_text_limit bytes, its
// first quoted_text_limit bytes (fewer where a character would be split)
// followed by "...".
std::string quoted_text(std::string_view text);
