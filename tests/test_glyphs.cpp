// UTF-8 text as glyphs of core fonts: the character each one shows, the
// boundaries between characters, which font draws a character (the style's
// font, its wide companion, or "?"), and per-character widths that add up to
// what XTextWidth16 says per font.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/glyphs.h"
#include "toolkit/glyphs_layout.h"
#include "base/utf8.h"

namespace {

// The two names differ only in charset, so the drawing test can hold the ASCII glyphs of one
// against those of the other pixel for pixel. Both ask for 13-pixel fonts with 7-pixel cells (the
// 70 is in tenths of a pixel), and the width sums further down rely on that.
constexpr const char* kWide13 = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso10646-1";
constexpr const char* kLatin13 = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1";

// Steps with nextBoundary and asks for the character at each start, so a wrong step shows up as a
// missing or extra character as well as a wrong one.
std::u32string shown(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size(); at = nextBoundary(text, at))
        out.push_back(shownCharacterAt(text, at));
    return out;
}

TEST(Glyphs, EachCharacterShowsAsItselfControlsAndBadBytesAsQuestionMarks) {
    struct Case {
        // A std::string, not a C string, because one row begins with a NUL byte and has to carry
        // its own length.
        std::string text;
        std::u32string shown;
    } cases[] = {
        {"plain", U"plain"},
        {"caf\xc3\xa9", U"caf\u00e9"},
        {"\xc2\xa0\xc3\xbf\xc4\x80", U"\u00a0\u00ff\u0100"},  // the ends of Latin-1 and past
        {"\xe6\x97\xa5\xce\xa9", U"\u65e5\u03a9"},
        {"\xf0\x9f\x99\x82", U"\U0001f642"},
        {"a\tb\x1b" "c\x7f", U"a?b?c?"},                      // C0 and DEL
        {std::string("\0x", 2), U"?x"},
        {"\xc2\x80\xc2\x9f\xc2\xa0", U"??\u00a0"},             // C1 ends, then NBSP
        {"a\xc3", U"a?"},                                      // cut off at the end
        {"\xa9\xa9", U"??"},                                   // stray continuation bytes
        {"\xc0\xaf", U"??"},                                   // overlong: two invalid bytes
        {"\xed\xa0\x80", U"???"},                              // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(shown(c.text), c.shown);
        // A byte that decodes to nothing counts as one character of its own: the three surrogate
        // bytes count as 3, matching their three question marks.
        EXPECT_EQ(characterCount(c.text), c.shown.size());
        // The explicit length 4 keeps the NUL in the search set. The set holds just the ASCII
        // controls that the rows use, so a row with a new control has to add it here; isAscii
        // rules out the bytes from 0x80 up.
        const bool printable = c.text.find_first_of(std::string("\t\x1b\x7f\0", 4)) ==
                                   std::string::npos &&
                               isAscii(c.text);
        EXPECT_EQ(isPrintableAscii(c.text), printable);
    }
}

// The boundaries forward decoding gives, which the backward and the
// snapping searches must agree with at every offset.
std::vector<std::size_t> forwardBoundaries(std::string_view text) {
    // Starts with 0 and then records the end of each decoded character, so the last entry is the
    // text's size. "caf\xc3\xa9!" gives 0, 1, 2, 3, 5, 6.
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
        // Neighbouring entries enclose one character, b[i] being its first byte and b[i + 1] the
        // byte after its last.
        for (std::size_t i = 0; i + 1 < b.size(); ++i) {
            EXPECT_EQ(nextBoundary(text, b[i]), b[i + 1]);
            EXPECT_EQ(previousBoundary(text, b[i + 1]), b[i]);
            // Every offset inside a character snaps back to its start.
            for (std::size_t at = b[i]; at < b[i + 1]; ++at)
                EXPECT_EQ(boundaryAtOrBefore(text, at), b[i]) << at;
        }
        EXPECT_EQ(boundaryAtOrBefore(text, text.size()), text.size());
        // An offset past the end is clamped to the size.
        EXPECT_EQ(boundaryAtOrBefore(text, text.size() + 5), text.size());
    }
}

// Measures one character through Xlib, high byte first as XChar2b wants it. Just the low 16 bits
// of c survive, so callers pass characters up to U+FFFF. The cast is there because XTextWidth16
// takes a non-const pointer.
int width16(const XFontStruct* font, char32_t c) {
    XChar2b index{static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)};
    return XTextWidth16(const_cast<XFontStruct*>(font), &index, 1);
}

TEST(Glyphs, TheStyleFontThenItsWideCompanionThenQuestionMark) {
    Display* d = sharedTestDisplay();
    ASSERT_NE(d, nullptr);
    XFontStruct* wide = loadFont(d, kWide13);
    XFontStruct* cjk = loadFont(d, companionFontName(13));
    XFontStruct* latin = loadFont(d, "fixed");
    ASSERT_TRUE(wide && cjk && latin);
    setCompanionFont(wide, cjk);
    ASSERT_EQ(companionFont(wide), cjk);
    ASSERT_EQ(cjk->ascent + cjk->descent, 13) << "the companion is as tall as its font";

    struct Case {
        const XFontStruct* font;
        char32_t c;
        const XFontStruct* drawnBy;
        char32_t drawnAs;
    } cases[] = {
        {wide, U'A', wide, U'A'},
        {wide, U'\u03a9', wide, U'\u03a9'},           // Greek: in the font itself
        {wide, U'\u65e5', cjk, U'\u65e5'},            // CJK: only in the companion
        {wide, U'\U0001f642', wide, U'?'},            // past the two-byte range
        {wide, U'\ue000', wide, U'?'},                // in neither font
        {latin, U'\u00e9', latin, U'\u00e9'},         // a single-byte font is row 0
        {latin, U'\u03a9', latin, U'?'},              // and has no companion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.c));
        const CoreGlyph g = glyphFor(c.font, c.c);
        EXPECT_EQ(g.font, c.drawnBy);
        EXPECT_EQ(char32_t(g.index.byte1 << 8 | g.index.byte2), c.drawnAs);
        EXPECT_EQ(g.width, width16(c.drawnBy, c.drawnAs));
    }
    EXPECT_EQ(characterWidth(nullptr, "x", 0), 8);
}

// A font without per-character metrics (per_char NULL, which the server
// sends when all its glyphs are alike): every character of its range is in
// it, as wide as Xlib counts each of them (min_bounds), so the widths add up
// to what is measured. A font of the test's own, its bounds told apart.
TEST(Glyphs, AFontWithoutPerCharacterMetrics) {
    Display* d = sharedTestDisplay();
    ASSERT_NE(d, nullptr);
    XFontStruct* font = XLoadQueryFont(d, kWide13);
    ASSERT_NE(font, nullptr);
    XCharStruct* perChar = font->per_char;
    const XCharStruct least = font->min_bounds, most = font->max_bounds;
    font->per_char = nullptr;
    font->min_bounds.width = 9;
    font->max_bounds.width = 11;
    struct Case {
        char32_t c, drawnAs;
    } cases[] = {
        {U'A', U'A'}, {U'\u03a9', U'\u03a9'}, {U'\u65e5', U'\u65e5'}, {U'\U0001f642', U'?'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.c));
        const CoreGlyph g = glyphFor(font, c.c);
        EXPECT_EQ(g.font, font);
        EXPECT_EQ(char32_t(g.index.byte1 << 8 | g.index.byte2), c.drawnAs);
        EXPECT_EQ(g.width, 9);
    }
    const std::string text = "\xce\xa9mega \xe6\x97\xa5";
    int sum = 0;
    for (std::size_t at = 0; at < text.size(); at = nextBoundary(text, at))
        sum += characterWidth(font, text, at);
    EXPECT_EQ(sum, 7 * 9);
    EXPECT_EQ(textWidth(font, text), sum);
    EXPECT_EQ(textWidth(font, "Refresh"), 7 * 9);
    font->per_char = perChar;
    font->min_bounds = least;
    font->max_bounds = most;
    XFreeFont(d, font);
}

// The wide companion costs a font's load (its metrics of every glyph) only
// once a character needs it: ASCII and what the font has send nothing, the
// first character only the companion has loads it, and later ones find it.
// Counted by the request serial on a connection of its own, whose font
// cache is empty.
TEST(Glyphs, TheCompanionLoadsTheFirstTimeACharacterNeedsIt) {
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr);
    StyleList list;
    list.display = d;
    addStyle(list, "s", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 1, kWide13);
    ASSERT_EQ(list.styles.size(), 1u);
    const XFontStruct* font = list.styles[0].font;
    auto requestsFor = [&](char32_t c, CoreGlyph& glyph) {
        const unsigned long before = XNextRequest(d);
        EXPECT_TRUE(coreGlyph(font, c, glyph)) << int(c);
        return XNextRequest(d) - before;
    };
    CoreGlyph glyph;
    EXPECT_EQ(requestsFor(U'a', glyph), 0u);
    EXPECT_EQ(requestsFor(U'\u03a9', glyph), 0u);
    EXPECT_EQ(glyph.font, font);
    EXPECT_GT(requestsFor(U'\u65e5', glyph), 0u);
    const XFontStruct* companion = glyph.font;
    EXPECT_NE(companion, font);
    EXPECT_EQ(companionFont(font), companion);
    EXPECT_EQ(requestsFor(U'\u672c', glyph), 0u);
    EXPECT_EQ(glyph.font, companion);
    // Left open: the font cache is keyed by the Display pointer.
}

TEST(Glyphs, WidthsAddUpPerFontToTheMeasuredWidth) {
    Display* d = sharedTestDisplay();
    ASSERT_NE(d, nullptr);
    StyleList list;
    list.display = d;
    addStyle(list, "s", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 1, kWide13);
    ASSERT_EQ(list.styles.size(), 1u);
    const XFontStruct* font = list.styles[0].font;
    ASSERT_NE(companionFont(font), nullptr) << "addStyle sets the companion of a two-byte font";
    const std::string texts[] = {"Refresh", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                 "\xce\xa9mega \xe6\x97\xa5!\t\x1b", "a\xc3"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        int sum = 0;
        for (std::size_t at = 0; at < text.size(); at = nextBoundary(text, at))
            sum += characterWidth(font, text, at);
        // The line's core glyphs as the runs of one font that drawString sends.
        TextLine line;
        layoutLine(font, text, line);
        EXPECT_TRUE(line.coreRuns);
        int perRun = 0;
        const XFontStruct* runFont = nullptr;
        std::vector<XChar2b> run;
        auto endRun = [&] {
            if (runFont != nullptr)
                perRun +=
                    XTextWidth16(const_cast<XFontStruct*>(runFont), run.data(), int(run.size()));
            run.clear();
        };
        for (const PlacedGlyph& g : line.glyphs) {
            ASSERT_NE(g.core, nullptr);
            if (g.core != runFont) endRun();
            runFont = g.core;
            run.push_back(
                {static_cast<unsigned char>(g.index >> 8), static_cast<unsigned char>(g.index)});
        }
        endRun();
        EXPECT_EQ(line.glyphs.size(), characterCount(text));
        EXPECT_EQ(sum, perRun);
        EXPECT_EQ(line.width, sum);
        EXPECT_EQ(textWidth(const_cast<XFontStruct*>(font), text), sum);
    }
    // Three CJK characters at 12 pixels, Omega and "mega " at 7.
    EXPECT_EQ(textWidth(const_cast<XFontStruct*>(font), "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"),
              36);
    EXPECT_EQ(textWidth(const_cast<XFontStruct*>(font), "\xce\xa9mega "), 42);
}

// What drawString paints, against the same glyphs sent by hand.
TEST(Glyphs, DrawnTextIsTheGlyphsOfEachRunsFont) {
    Display* d = sharedTestDisplay();
    ASSERT_NE(d, nullptr);
    XFontStruct* wide = loadFont(d, kWide13);
    XFontStruct* latin = loadFont(d, kLatin13);
    XFontStruct* cjk = loadFont(d, companionFontName(13));
    ASSERT_TRUE(wide && latin && cjk);
    setCompanionFont(wide, cjk);
    constexpr int w = 160, h = 20;
    TestCanvas drawn, expected;
    openScratchCanvas(drawn, d, w, h);
    openScratchCanvas(expected, d, w, h);
    const unsigned long white = WhitePixel(d, DefaultScreen(d));
    const unsigned long black = BlackPixel(d, DefaultScreen(d));
    // Both canvases are cleared before each comparison, since drawing text adds ink without
    // removing what was there.
    auto clear = [&](TestCanvas& c) {
        XSetForeground(d, c.gc, white);
        XFillRectangle(d, c.pixmap, c.gc, 0, 0, w, h);
    };
    // Sends one string in one font on baseline 14, the baseline drawString is given, so a text
    // that changes font needs one call per run at an x worked out by the caller.
    auto put16 = [&](XFontStruct* font, int x, std::u32string_view text) {
        std::vector<XChar2b> chars;
        for (char32_t c : text)
            chars.push_back({static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)});
        XSetFont(d, expected.gc, font->fid);
        XSetForeground(d, expected.gc, black);
        XDrawString16(d, expected.pixmap, expected.gc, x, 14, chars.data(), int(chars.size()));
    };

    // Every printable ASCII character looks as in the Latin-1 font of today.
    std::string ascii;
    for (char c = 0x20; c < 0x7f; ++c) ascii.push_back(c);
    // Twenty 7-pixel cells from x 2 end at 142, inside the 160-pixel canvas, so no glyph escapes
    // the comparison by being clipped.
    for (std::size_t from = 0; from < ascii.size(); from += 20) {
        const std::string part = ascii.substr(from, 20);
        clear(drawn);
        clear(expected);
        drawString({d, drawn.pixmap, drawn.gc}, wide, black, 2, 14, part);
        XSetFont(d, expected.gc, latin->fid);
        XSetForeground(d, expected.gc, black);
        XDrawString(d, expected.pixmap, expected.gc, 2, 14, part.data(), int(part.size()));
        EXPECT_TRUE(grabPixels(d, drawn.pixmap, 0, 0, w, h) ==
                    grabPixels(d, expected.pixmap, 0, 0, w, h))
            << part;
    }

    // "Ωmega", TAB, "日本語" and ESC: the wide font, "?", the companion, "?".
    clear(drawn);
    clear(expected);
    drawString({d, drawn.pixmap, drawn.gc}, wide, black, 2, 14,
               "\xce\xa9mega\t\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\x1b");
    // Six characters of 7 pixels, the TAB's "?" included, put the companion's run at 44; its three
    // 12-pixel characters put the last "?" at 80.
    put16(wide, 2, U"\u03a9mega?");
    put16(cjk, 2 + 6 * 7, U"\u65e5\u672c\u8a9e");
    put16(wide, 2 + 6 * 7 + 3 * 12, U"?");
    const Grab a = grabPixels(d, drawn.pixmap, 0, 0, w, h);
    const Grab b = grabPixels(d, expected.pixmap, 0, 0, w, h);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_TRUE(a == b);
    // Two canvases with the CJK part blank would also compare equal, so the ink in columns 44 to
    // 79 is counted separately.
    int inked = 0;
    for (int x = 2 + 6 * 7; x < 2 + 6 * 7 + 36; ++x)
        for (int y = 0; y < h; ++y) inked += a.at(x, y) == black;
    EXPECT_GT(inked, 60) << "the CJK characters are drawn, not left blank";
    closeScratchCanvas(drawn);
    closeScratchCanvas(expected);
}

}  // namespace
