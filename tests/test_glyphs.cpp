// UTF-8 text as glyphs of a single-byte font: one glyph per character, the
// boundaries between characters, and per-character widths that add up to
// what XTextWidth says.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/glyphs.h"
#include "toolkit/utf8.h"

namespace {

TEST(Glyphs, OneGlyphPerCharacterLatin1ElseQuestionMark) {
    struct Case {
        std::string text;
        std::string glyphs;
        std::size_t characters;
    } cases[] = {
        {"plain", "plain", 5},
        {"caf\xc3\xa9", "caf\xe9", 4},
        {"\xc2\xa0\xc3\xbf", "\xa0\xff", 2},        // U+00A0 and U+00FF, the ends of Latin-1
        {"\xc4\x80", "?", 1},                       // U+0100, the first past it
        {"\xe2\x82\xac\xf0\x9f\x99\x82", "??", 2},  // three and four bytes
        {"a\xc3", "a?", 2},                         // cut off at the end
        {"\xa9\xa9", "??", 2},                      // stray continuation bytes
        {"\xc0\xaf", "??", 2},                      // overlong: two invalid bytes
        {"\xed\xa0\x80", "???", 3},                 // a surrogate
        {std::string("\0x", 2), std::string("\0x", 2), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glyphBytes(c.text), c.glyphs) << c.text;
        EXPECT_EQ(characterCount(c.text), c.characters) << c.text;
        EXPECT_EQ(isAscii(c.text), c.text == c.glyphs && c.text.find('?') == std::string::npos)
            << c.text;
    }
}

// The boundaries forward decoding gives, which the backward and the
// snapping searches must agree with at every offset.
std::vector<std::size_t> forwardBoundaries(std::string_view text) {
    std::vector<std::size_t> out{0};
    for (std::size_t at = 0; at < text.size();) out.push_back(at += decodeUtf8(text, at).length);
    return out;
}

TEST(Glyphs, BoundariesAgreeWithForwardDecodingEverywhere) {
    // clang-format off
    const std::string texts[] = {
        "abc",           "caf\xc3\xa9!",        "\xe2\x82\xac\xe2\x82\xac", "\xf0\x9f\x99\x82x",
        "\xa9\xc3\xa9\xa9", "\xe2\x82\xc3\xa9",  "\xf0\x9f\x99",             "\xc3\xc3\xa9",
        "\xed\xa0\x80\xc3\xa9", "x\xf4\x90\x80\x80",
    };
    // clang-format on
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const std::vector<std::size_t> b = forwardBoundaries(text);
        for (std::size_t i = 0; i + 1 < b.size(); ++i) {
            EXPECT_EQ(nextBoundary(text, b[i]), b[i + 1]);
            EXPECT_EQ(previousBoundary(text, b[i + 1]), b[i]);
            EXPECT_EQ(glyphAt(text, b[i]), (unsigned char)glyphBytes(text)[i]);
            // Every offset inside a character snaps back to its start.
            for (std::size_t at = b[i]; at < b[i + 1]; ++at)
                EXPECT_EQ(boundaryAtOrBefore(text, at), b[i]) << at;
        }
        EXPECT_EQ(boundaryAtOrBefore(text, text.size()), text.size());
        EXPECT_EQ(boundaryAtOrBefore(text, text.size() + 5), text.size());
    }
}

TEST(Glyphs, WidthsFromPerCharacterMetricsMatchXTextWidth) {
    Display* d = sharedTestDisplay();
    ASSERT_NE(d, nullptr);
    // "cursor" lacks most byte values: they take the default character's width.
    for (const char* name : {"-misc-fixed-medium-r-normal--13-*", "7x13", "fixed", "cursor"}) {
        XFontStruct* font = loadFont(d, name);
        ASSERT_NE(font, nullptr) << name;
        std::string all;
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            EXPECT_EQ(glyphWidth(font, (unsigned char)b), XTextWidth(font, &c, 1))
                << name << " byte " << b;
            all.push_back(c);
        }
        int sum = 0;
        for (unsigned char c : all) sum += glyphWidth(font, c);
        EXPECT_EQ(sum, XTextWidth(font, all.data(), int(all.size()))) << name;
    }
    EXPECT_EQ(glyphWidth(nullptr, 'x'), 8);
}

}  // namespace
