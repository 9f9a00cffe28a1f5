// Text bound for a terminal: against a plain reading of UTF-8 (the
// well-formed byte sequences of the Unicode standard, table 3-7), every
// control character and every byte outside a valid sequence becomes exactly
// one "?", and nothing else changes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/utf8_reference.h"
#include "base/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string expected;
    for (std::size_t at = 0; at < text.size();) {
        const ReferenceStep step = reference_decode(text, at);
        const bool control = step.valid && (step.code_point < 0x20 || step.code_point == 0x7F ||
                                            (step.code_point >= 0x80 && step.code_point <= 0x9F));
        if (!step.valid || control)
            expected += '?';
        else
            expected.append(text.substr(at, step.length));
        at += step.length;
    }
    const std::string shown = printable_text(text);
    FUZZ_CHECK(shown == expected);
    FUZZ_CHECK(is_printable_text(text) == (shown == text));
    FUZZ_CHECK(printable_text(shown) == shown);  // nothing left to replace
    // A message's quotation: the same text, or its start on a character
    // boundary followed by "...", never more than the limit and the dots.
    const std::string quoted = quoted_text(text);
    if (shown.size() <= quoted_text_limit) {
        FUZZ_CHECK(quoted == shown);
    } else {
        FUZZ_CHECK(quoted.size() <= quoted_text_limit + 3 && quoted.ends_with("..."));
        const std::string start = quoted.substr(0, quoted.size() - 3);
        FUZZ_CHECK(shown.starts_with(start) && start.size() + 4 > quoted_text_limit);
        FUZZ_CHECK(printable_text(start) == start);  // no character was split
    }
    return 0;
}
