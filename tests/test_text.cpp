// Text of any size and script, read back from the pixels: above scale 1 the
// window's font is the outline face at the pixel size the scale asks; what
// the fixed fonts lack comes from the face fontconfig falls back to; marks
// sit on their letter; a right-to-left run reads right to left, Arabic
// letters joined; emoji show where a face has them, else one "?"; and what
// the user sees as one character counts as one. The references are drawn by
// the test itself, with core requests or with Xft directly.
#include <gtest/gtest.h>

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/canvas.h"
#include "support/replies.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/font_outline.h"
#include "toolkit/glyphs.h"
#include "toolkit/glyphs_layout.h"
#include "toolkit/primitives.h"

namespace {

constexpr int kWidth = 400, kHeight = 120;
constexpr int kX = 20, kBaseline = 80;

Display* display() { return sharedTestDisplay(); }
unsigned long white() { return WhitePixel(display(), DefaultScreen(display())); }
unsigned long black() { return BlackPixel(display(), DefaultScreen(display())); }

// The window's font at a scale, as the window's style takes it (with its
// companion); kept for the whole binary, as the font cache keeps it.
const XFontStruct* fontAt(double scale) {
    StyleList list;
    list.display = display();
    list.screen = DefaultScreen(display());
    addStyle(list, "s", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 1,
             scaledFontName(display(), 13, scale));
    return list.styles.empty() ? nullptr : list.styles[0].font;
}

// A white canvas with draw done on it, read back.
Grab canvasWith(const std::function<void(const TestCanvas&)>& draw) {
    TestCanvas c;
    openScratchCanvas(c, display(), kWidth, kHeight);
    XSetForeground(display(), c.gc, white());
    XFillRectangle(display(), c.pixmap, c.gc, 0, 0, kWidth, kHeight);
    draw(c);
    Grab g = grabPixels(display(), c.pixmap, 0, 0, kWidth, kHeight);
    closeScratchCanvas(c);
    return g;
}

Grab drawnByToolkit(const XFontStruct* font, std::string_view text) {
    return canvasWith([&](const TestCanvas& c) {
        drawString({display(), c.pixmap, c.gc}, font, black(), kX, kBaseline, text);
    });
}

// Core glyphs by hand, each at its x.
struct CoreGlyphAt {
    char32_t c;
    int x;
};
Grab drawnCore(const XFontStruct* font, std::vector<CoreGlyphAt> glyphs) {
    return canvasWith([&](const TestCanvas& c) {
        XSetFont(display(), c.gc, font->fid);
        XSetForeground(display(), c.gc, black());
        for (const CoreGlyphAt& g : glyphs) {
            XChar2b index{static_cast<unsigned char>(g.c >> 8), static_cast<unsigned char>(g.c)};
            XDrawString16(display(), c.pixmap, c.gc, g.x, kBaseline, &index, 1);
        }
    });
}

// Core glyphs by hand, one after another from kX.
Grab drawnCoreRun(const XFontStruct* font, std::u32string_view text) {
    return canvasWith([&](const TestCanvas& c) {
        std::vector<XChar2b> chars;
        for (char32_t ch : text)
            chars.push_back(
                {static_cast<unsigned char>(ch >> 8), static_cast<unsigned char>(ch)});
        XSetFont(display(), c.gc, font->fid);
        XSetForeground(display(), c.gc, black());
        XDrawString16(display(), c.pixmap, c.gc, kX, kBaseline, chars.data(), int(chars.size()));
    });
}

// Characters of one face by hand with Xft, one after another from kX.
Grab drawnXft(XftFont* face, std::u32string_view text) {
    return canvasWith([&](const TestCanvas& c) {
        const int screen = DefaultScreen(display());
        XftDraw* draw = XftDrawCreate(display(), c.pixmap, DefaultVisual(display(), screen),
                                      DefaultColormap(display(), screen));
        XftColor ink;
        const XRenderColor black{0, 0, 0, 0xffff};
        XftColorAllocValue(display(), DefaultVisual(display(), screen),
                           DefaultColormap(display(), screen), &black, &ink);
        std::vector<FcChar32> chars(text.begin(), text.end());
        XftDrawString32(draw, &ink, face, kX, kBaseline, chars.data(), int(chars.size()));
        XftDrawDestroy(draw);
    });
}

int xftAdvance(XftFont* face, std::u32string_view text) {
    std::vector<FcChar32> chars(text.begin(), text.end());
    XGlyphInfo extents;
    XftTextExtents32(display(), face, chars.data(), int(chars.size()), &extents);
    return extents.xOff;
}

XftFont* monospaceAt(double pixels) {
    return XftFontOpen(display(), DefaultScreen(display()), XFT_FAMILY, XftTypeString,
                       "monospace", XFT_PIXEL_SIZE, XftTypeDouble, pixels, nullptr);
}

struct Ink {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    bool any() const { return x1 >= 0; }
    int height() const { return y1 - y0 + 1; }
};

// The box of the pixels that are not white; with only, of those that are
// not white in g and white in only.
Ink inkOf(const Grab& g, const Grab* except = nullptr) {
    Ink ink;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (g.at(x, y) == white() || (except != nullptr && except->at(x, y) != white()))
                continue;
            ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
            ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
        }
    return ink;
}

// ---- size ------------------------------------------------------------------

TEST(TextSize, TheWindowsFontIsTheFixedOneUpToOneAndTheOutlineFaceAtTheScalesSizeAbove) {
    struct Case {
        double scale;
        std::string name;
    } cases[] = {
        {0.5, "-misc-fixed-medium-r-normal--6-60-75-75-c-40-iso10646-1"},
        {1, "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso10646-1"},
        {1.25, "xft:monospace:pixelsize=16.25"},
        {2, "xft:monospace:pixelsize=26"},
        {4, "xft:monospace:pixelsize=52"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledFontName(display(), 13, c.scale), c.name) << c.scale;
}

// Digits drawn in the window's font at 1, 2 and 3: the fixed font's at 1,
// the outline face's at 26 and 39 pixels above it, each what the face
// draws by hand; at 2 at least 18 pixels tall, where the capped fixed font
// gave 13.
TEST(TextSize, DigitsGrowWithTheScale) {
    struct Case {
        double scale;
        int tallest;  // at least, of the digits' ink
    } cases[] = {{1, 9}, {2, 18}, {3, 27}};
    const std::string digits = "0123456789";
    int before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const XFontStruct* font = fontAt(c.scale);
        ASSERT_NE(font, nullptr);
        XftFont* face = outlineFace(font);
        ASSERT_EQ(face != nullptr, c.scale > 1);
        const Grab drawn = drawnByToolkit(font, digits);
        if (face != nullptr) {
            EXPECT_EQ(fontPixels(font), 13 * c.scale);
            EXPECT_TRUE(drawn == drawnXft(monospaceAt(13 * c.scale), U"0123456789"));
            EXPECT_EQ(textWidth(const_cast<XFontStruct*>(font), digits),
                      xftAdvance(face, U"0123456789"));
            EXPECT_EQ(font->ascent, face->ascent);
            EXPECT_EQ(font->descent, face->descent);
        } else {
            EXPECT_TRUE(drawn == drawnCoreRun(font, U"0123456789"));
            EXPECT_EQ(textWidth(const_cast<XFontStruct*>(font), digits), 70);
        }
        const Ink ink = inkOf(drawn);
        EXPECT_GE(ink.height(), c.tallest);
        EXPECT_GT(ink.height(), before);
        before = ink.height();
    }
}

// No outline face here has CJK: above 1 it comes from the wide fixed font
// beside the outline face, as it did beside the capped fixed font.
TEST(TextSize, CJKAboveOneComesFromTheWideFixedFont) {
    const XFontStruct* font = fontAt(2);
    ASSERT_NE(font, nullptr);
    const XFontStruct* wide = companionFont(font);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide, loadFont(display(), companionFontName(font->ascent + font->descent)));
    ASSERT_EQ(fallbackFace(font, 0x65e5), nullptr);
    EXPECT_TRUE(drawnByToolkit(font, "\xe6\x97\xa5\xe6\x9c\xac") ==
                drawnCoreRun(wide, U"\u65e5\u672c"));
    EXPECT_EQ(textWidth(const_cast<XFontStruct*>(font), "\xe6\x97\xa5\xe6\x9c\xac"), 2 * 18);
}

// ---- marks and what counts as one character -----------------------------------

// At 1 the mark is the fixed font's own glyph, drawn at its letter's origin
// (both are one cell wide); at both scales the mark's ink lies within its
// letter's column, above the letter, and takes no width.
TEST(TextMarks, AMarkSitsOnItsLetter) {
    const XFontStruct* fixed = fontAt(1);
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(
        drawnByToolkit(fixed, "e\xcc\x81te\xcc\x81") ==
        drawnCore(fixed,
                  {{U'e', kX}, {0x301, kX}, {U't', kX + 7}, {U'e', kX + 14}, {0x301, kX + 14}}));
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        XFontStruct* font = const_cast<XFontStruct*>(fontAt(scale));
        ASSERT_NE(font, nullptr);
        const int cell = textWidth(font, "e");
        EXPECT_EQ(textWidth(font, "e\xcc\x81te\xcc\x81"), 3 * cell);
        EXPECT_EQ(textWidth(font, "e\xcc\x81\xcc\xa3"), cell) << "acute above and dot below";
        const Grab letter = drawnByToolkit(font, "e");
        const Grab marked = drawnByToolkit(font, "e\xcc\x81");
        const Ink mark = inkOf(marked, &letter);
        const Ink e = inkOf(letter);
        ASSERT_TRUE(mark.any()) << "the mark is drawn";
        EXPECT_GE(mark.x0, kX);
        EXPECT_LT(mark.x1, kX + cell);
        EXPECT_LT(mark.y0, e.y0) << "above the letter";
    }
}

TEST(TextMarks, WhatTheUserSeesAsOneCharacterCountsAsOne) {
    struct Case {
        const char* text;
        std::vector<std::size_t> boundaries;  // after 0
    } cases[] = {
        {"e\xcc\x81te\xcc\x81", {3, 4, 7}},
        {"e\xcc\x81\xcc\xa3x", {5, 6}},                                 // two marks
        {"\xcc\x81x", {2, 3}},                                          // a mark first
        {"\t\xcc\x81", {1, 3}},                                         // after a control
        {"\xff\xcc\x81", {1, 3}},                                       // after a bad byte
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd!", {8, 9}},                  // emoji, modifier
        {"\xf0\x9f\x99\x82\xe2\x80\x8d\xf0\x9f\x99\x82", {11}},         // joined by ZWJ
        {"a\xe2\x80\x8d\xf0\x9f\x99\x82", {4, 8}},                      // ZWJ after a letter
        {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab", {8, 12}},  // a flag, then one RI
        {"\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8x", {9, 10}},             // Hangul L V T
        {"\xe0\xa4\x95\xe0\xa4\xbf", {6}},                              // a spacing mark
    };
    for (const Case& c : cases) {
        const std::string_view text = c.text;
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        std::vector<std::size_t> seen;
        for (std::size_t at = 0; at < text.size(); at = nextBoundary(text, at))
            seen.push_back(nextBoundary(text, at));
        EXPECT_EQ(seen, c.boundaries);
        EXPECT_EQ(characterCount(text), c.boundaries.size());
        EXPECT_EQ(textWidth(nullptr, text), 8 * int(c.boundaries.size()));
        std::size_t from = 0;
        for (std::size_t to : c.boundaries) {
            EXPECT_EQ(previousBoundary(text, to), from);
            for (std::size_t at = from; at < to; ++at)
                EXPECT_EQ(boundaryAtOrBefore(text, at), from);
            from = to;
        }
    }
}

// The ellipsis cut: six letters with marks fit where six letters do, and a
// cut keeps each letter's marks with it.
TEST(TextMarks, CutsCountALetterWithItsMarksAsOne) {
    Style style;
    style.font = const_cast<XFontStruct*>(fontAt(1));
    ASSERT_NE(style.font, nullptr);
    std::string six;
    for (int i = 0; i < 6; ++i) six += "e\xcc\x81";
    EXPECT_EQ(fitText(style, six, 6 * 7), six);
    EXPECT_EQ(fitText(style, six, 5 * 7),
              "e\xcc\x81"
              "e\xcc\x81...");
    EXPECT_EQ(fitText(style, six, 2 * 7),
              "e\xcc\x81"
              "e\xcc\x81")
        << "too narrow for the dots";
}

// Characters that show nothing (marks of direction, joiners, selectors,
// the byte order mark) are left out where the font lacks them.
TEST(TextMarks, FormatCharactersShowNothing) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        XFontStruct* font = const_cast<XFontStruct*>(fontAt(scale));
        ASSERT_NE(font, nullptr);
        const Grab plain = drawnByToolkit(font, "ab");
        for (const char* text : {"a\xe2\x80\x8e"
                                 "b",
                                 "a\xe2\x80\x8d"
                                 "b",
                                 "a\xef\xbb\xbf"
                                 "b",
                                 "a\xef\xb8\x8f"
                                 "b",
                                 "\xe2\x80\x8f"
                                 "ab"}) {
            SCOPED_TRACE(testing::PrintToString(std::string(text)));
            EXPECT_TRUE(drawnByToolkit(font, text) == plain);
            EXPECT_EQ(textWidth(font, text), textWidth(font, "ab"));
        }
    }
}

// ---- right to left ---------------------------------------------------------------

// Hebrew, which the fixed font has at 1 and a fallback face above it, drawn
// as the test draws it reversed; in a left-to-right line only its run turns.
TEST(TextRightToLeft, HebrewReadsRightToLeft) {
    const XFontStruct* fixed = fontAt(1);
    ASSERT_NE(fixed, nullptr);
    struct Case {
        const char* text;
        std::u32string seen;  // left to right
    } cases[] = {
        {"\xd7\x90\xd7\x91\xd7\x92", U"\u05d2\u05d1\u05d0"},
        {"ab \xd7\x90\xd7\x91 12", U"ab 12 \u05d1\u05d0"},  // the number joins the run
        {"\xd7\x90\xd7\x91 ab", U"ab \u05d1\u05d0"},        // a right-to-left line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(drawnByToolkit(fixed, c.text) == drawnCoreRun(fixed, c.seen));
        const std::u32string logical(c.seen.rbegin(), c.seen.rend());
        EXPECT_FALSE(drawnByToolkit(fixed, c.text) == drawnCoreRun(fixed, logical));
    }
    const XFontStruct* outline = fontAt(2);
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(XftCharExists(display(), outlineFace(outline), 0x5d0), FcFalse);
    XftFont* hebrew = fallbackFace(outline, 0x5d0);
    ASSERT_NE(hebrew, nullptr);
    const Grab drawn = drawnByToolkit(outline, "\xd7\x90\xd7\x91\xd7\x92");
    EXPECT_TRUE(drawn == drawnXft(hebrew, U"\u05d2\u05d1\u05d0"));
    EXPECT_TRUE(inkOf(drawn).any());
}

// "بيت" (ba, ya, ta): joined, its initial ba rightmost, its final ta
// leftmost, from a fallback face at 1 and the outline face itself at 2.
TEST(TextRightToLeft, ArabicLettersJoinAndReadRightToLeft) {
    const std::string text = "\xd8\xa8\xd9\x8a\xd8\xaa";
    const std::u32string seen = U"\ufe96\ufef4\ufe91";
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        XFontStruct* font = const_cast<XFontStruct*>(fontAt(scale));
        ASSERT_NE(font, nullptr);
        XftFont* face = scale > 1 ? outlineFace(font) : fallbackFace(font, seen[0]);
        ASSERT_NE(face, nullptr);
        for (char32_t c : seen) ASSERT_TRUE(XftCharExists(display(), face, c)) << int(c);
        if (scale == 1) {
            for (char32_t c : seen) EXPECT_EQ(fallbackFace(font, c), face) << int(c);
        }
        const Grab drawn = drawnByToolkit(font, text);
        EXPECT_TRUE(drawn == drawnXft(face, seen));
        EXPECT_FALSE(drawn == drawnXft(face, U"\u062a\u064a\u0628")) << "not merely reversed";
        EXPECT_EQ(textWidth(font, text), xftAdvance(face, seen));
    }
}

// ---- emoji ---------------------------------------------------------------------

// U+1F600 from the face that has it, with its variation selector left out;
// U+1F642, which no face here has, as one "?", alone, with its selector,
// joined to another, and a thumb with a skin tone no face has either.
TEST(TextEmoji, AnEmojiShowsWhereAFaceHasItElseOneQuestionMark) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        XFontStruct* font = const_cast<XFontStruct*>(fontAt(scale));
        ASSERT_NE(font, nullptr);
        XftFont* face = fallbackFace(font, 0x1f600);
        ASSERT_NE(face, nullptr);
        const Grab grin = drawnByToolkit(font, "\xf0\x9f\x98\x80");
        EXPECT_TRUE(grin == drawnXft(face, U"\U0001f600"));
        EXPECT_TRUE(inkOf(grin).any());
        EXPECT_TRUE(drawnByToolkit(font, "\xf0\x9f\x98\x80\xef\xb8\x8f") == grin);
        // What it joins that no face has is left out: a skin tone, a joined emoji.
        EXPECT_TRUE(drawnByToolkit(font, "\xf0\x9f\x98\x80\xf0\x9f\x8f\xbd") == grin);
        EXPECT_TRUE(drawnByToolkit(font, "\xf0\x9f\x98\x80\xe2\x80\x8d\xf0\x9f\x99\x82") == grin);
        EXPECT_EQ(textWidth(font, "\xf0\x9f\x98\x80"), xftAdvance(face, U"\U0001f600"));

        const Grab question =
            scale > 1 ? drawnXft(outlineFace(font), U"?") : drawnCoreRun(font, U"?");
        const int questionWidth = textWidth(font, "?");
        for (const char* unknown : {"\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82\xef\xb8\x8f",
                                    "\xf0\x9f\x99\x82\xe2\x80\x8d\xf0\x9f\x99\x82",
                                    "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"}) {
            SCOPED_TRACE(testing::PrintToString(std::string(unknown)));
            EXPECT_TRUE(drawnByToolkit(font, unknown) == question);
            EXPECT_EQ(textWidth(font, unknown), questionWidth);
        }
    }
}

// ---- fallback faces --------------------------------------------------------------

// The sorted set of faces fontconfig gives for the monospace face at pixels.
std::string firstSortedFileWith(double pixels, char32_t c) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    XftDefaultSubstitute(display(), DefaultScreen(display()), pattern);
    FcResult result;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    std::string file;
    for (int i = 0; sorted != nullptr && i < sorted->nfont && file.empty(); ++i) {
        FcCharSet* charset = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
            FcCharSetHasChar(charset, c) &&
            FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &name) == FcResultMatch)
            file = reinterpret_cast<const char*>(name);
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    return file;
}

std::string fileOf(XftFont* face) {
    FcChar8* name = nullptr;
    if (face == nullptr || FcPatternGetString(face->pattern, FC_FILE, 0, &name) != FcResultMatch)
        return "";
    return reinterpret_cast<const char*>(name);
}

// A face is opened for the first character no loaded face has, the first of
// fontconfig's sorted faces that has it, and then serves every character it
// has, with no request to the server; a character no face has is none.
// The 18-pixel fixed font: a size no other case asks fallbacks for.
TEST(FallbackFaces, TheFirstSortedFaceThatHasTheCharacterOnceAndForAll) {
    XFontStruct* font = loadFont(display(), nearestFixedFont(display(), 18));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(fontPixels(font), 18);
    const std::size_t before = fallbackFaceCount();
    XftFont* face = fallbackFace(font, 0x1f600);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(fileOf(face), firstSortedFileWith(18, 0x1f600));
    EXPECT_EQ(fallbackFaceCount(), before + 1);
    XID resource = XCreatePixmap(display(), DefaultRootWindow(display()), 1, 1,
                                 unsigned(DefaultDepth(display(), DefaultScreen(display()))));
    XSync(display(), False);  // RECORD finds the client by a resource the server has
    const long replies = repliesDuring(display(), resource, [&] {
        EXPECT_EQ(fallbackFace(font, 0x1f600), face);
        EXPECT_EQ(fallbackFace(font, 0x5d0), face) << "Hebrew is in the same face";
        EXPECT_EQ(fallbackFace(font, 0x378), nullptr) << "unassigned: no face has it";
        EXPECT_EQ(fallbackFace(font, 0x378), nullptr);
    });
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(fallbackFaceCount(), before + 1);
    XFreePixmap(display(), resource);

    // A font that the toolkit did not load has no display, and no fallbacks.
    XFontStruct* own = XLoadQueryFont(display(), "7x13");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(fallbackFace(own, 0x1f600), nullptr);
    XFreeFont(display(), own);
}

// ---- cost -------------------------------------------------------------------------

// Once their glyphs are on the server, text in the outline face and in the
// fallback faces is measured and drawn without waiting for the server: the
// width of a text past the width cache's bound is Xft's measure each time.
TEST(TextCost, GlyphsOnTheServerAreMeasuredAndDrawnWithoutARoundTrip) {
    const std::string scripts =
        "caf\xc3\xa9 e\xcc\x81 \xd7\x90\xd7\x91 \xd8\xa8\xd9\x8a\xd8\xaa \xf0\x9f\x98\x80 ";
    std::string longText;
    while (longText.size() <= 256) longText += scripts + "Refresh ";
    TestCanvas c;
    openScratchCanvas(c, display(), kWidth, kHeight);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        XFontStruct* font = const_cast<XFontStruct*>(fontAt(scale));
        ASSERT_NE(font, nullptr);
        auto frame = [&] {
            for (const std::string& text : {std::string("Refresh 0123"), scripts, longText}) {
                drawString({display(), c.pixmap, c.gc}, font, black(), kX, kBaseline, text);
                EXPECT_GT(textWidth(font, text), 0);
            }
        };
        frame();  // faces opened, glyphs put on the server
        XSync(display(), False);
        EXPECT_EQ(repliesDuring(display(), c.pixmap, [] { XSync(display(), False); }), 1)
            << "the probe sees a round trip";
        EXPECT_EQ(repliesDuring(display(), c.pixmap, frame), 0);
    }
    closeScratchCanvas(c);
}

}  // namespace
