// Text bound for a terminal: control characters in every form they can take
// there, and broken UTF-8, become "?"; every other character stays.
#include <gtest/gtest.h>

#include <string>

#include "base/terminal_text.h"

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

// What a message quotes of an outside text: the same rule, and at most 200
// bytes of it, never ending inside a character.
TEST(QuotedText, TableOfTexts) {
    const std::string a200(200, 'a');
    const std::string a199(199, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    // clang-format off
    const Case cases[] = {
        {"ordinary", "nord", "nord"},
        {"empty", "", ""},
        {"UTF-8 kept", "th\xc3\xa8me", "th\xc3\xa8me"},
        {"escape, bell, C1 CSI", "nord\x1b[31mX\a\xc2\x9b", "nord?[31mX??"},
        {"raw 0x9b", "nord\x9b", "nord?"},
        {"exactly 200 bytes", a200, a200},
        {"201 bytes", a200 + "b", a200 + "..."},
        {"100 KB", std::string(100000, 'x'), std::string(200, 'x') + "..."},
        {"a character across the cut", a199 + "\xc3\xa9z", a199 + "..."},
        {"a character ending at the cut", a199.substr(1) + "\xc3\xa9z", a199.substr(1) + "\xc3\xa9..."},
        {"controls counted after their replacement", std::string(300, '\a'), std::string(200, '?') + "..."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quoted_text(c.text), c.shown);
    }
}

}  // namespace
