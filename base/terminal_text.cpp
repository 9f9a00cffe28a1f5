#include "base/terminal_text.h"

#include "base/utf8.h"

bool is_terminal_control(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

namespace {

// How many bytes at text[at] form one unit of the rule, and whether that
// unit goes out as a single '?'.
struct TerminalUnit {
    std::size_t length;
    bool replaced;
};

TerminalUnit terminal_unit(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) < 0x80) return {1, is_terminal_control(text[at])};
    const Utf8Step step = decodeUtf8(text, at);  // an invalid byte is a unit of one
    return {step.length, !step.valid || step.codePoint <= 0x9F};
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const TerminalUnit unit = terminal_unit(text, at);
        if (unit.replaced)
            out += '?';
        else
            out.append(text, at, unit.length);
        at += unit.length;
    }
    return out;
}

bool is_printable_text(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const TerminalUnit unit = terminal_unit(text, at);
        if (unit.replaced) return false;
        at += unit.length;
    }
    return true;
}

std::string quoted_text(std::string_view text) {
    std::string shown = printable_text(text);
    if (shown.size() <= quoted_text_limit) return shown;
    // What printable_text gives is valid UTF-8: step back off continuation bytes.
    std::size_t cut = quoted_text_limit;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown.resize(cut);
    shown += "...";
    return shown;
}
