// Text bound for a terminal: control characters in every form they can take
// there, and broken UTF-8, become "?"; every other character stays.
#include <gtest/gtest.h>

#include <string>

#include "shell/terminal_text.h"

namespace {

TEST(PrintableText, TableOfTexts) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    // clang-format off
    const Case cases[] = {
        {"plain", "init", "init"},
        {"C0 and DEL", "a\x1b[2J\a\t\x7f" "b", "a?[2J???b"},
        {"CSI in UTF-8", "x\xc2\x9b" "2Jy", "x?2Jy"},
        {"first and last C1", "\xc2\x80|\xc2\x9f", "?|?"},
        {"first after C1", "\xc2\xa0", "\xc2\xa0"},
        {"Latin, CJK, 4 bytes", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        {"stray continuation", "a\x80" "b", "a?b"},
        {"overlong", "\xc0\xaf\xe0\x80\xaf", "?????"},
        {"surrogate", "\xed\xa0\x80", "???"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"cut at the end", "ab\xe6\x97", "ab??"},
        {"lead then ASCII", "\xe6" "A", "?A"},
        {"NUL inside", std::string("a\0b", 3), "a?b"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printable_text(c.text), c.shown);
        EXPECT_EQ(is_printable_text(c.text), c.text == c.shown);
    }
}

}  // namespace
