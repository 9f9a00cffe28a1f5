/*
 * Replaces control bytes one for one, so text keeps its length.
 */
#include "shell/terminal_text.h"

bool is_terminal_control(char c) {
    // Unsigned, so bytes from 0x80 up do not compare as negative.
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string printable_text(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (is_terminal_control(c)) c = '?';
    return out;
}
