// Font loading and its cache, style creation with font fallbacks, and the
// text-width cache.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/xserver.h"
#include "toolkit/font.h"

namespace {

// Connections used with the caches stay open for the whole process: the
// caches key on the Display pointer.
Display* freshDisplay() {
    // The vector is reached through a static pointer and never deleted, so no destructor runs on
    // it at exit and the connections stay reachable.
    static auto* kept = new std::vector<Display*>();
    Display* d = openTestDisplay();
    // ASSERT_NE needs a function returning void, so a failed connection is only recorded here and
    // null is returned; callers check the pointer again.
    EXPECT_NE(d, nullptr);
    kept->push_back(d);
    return d;
}

TEST(LoadFont, CachedPerDisplayAndName) {
    Display* a = freshDisplay();
    Display* b = freshDisplay();
    ASSERT_TRUE(a && b);
    // NextRequest is the serial number Xlib will give its next request, so the difference of two
    // readings counts the requests sent in between on that connection.
    unsigned long before = NextRequest(a);
    XFontStruct* first = loadFont(a, "7x13");
    unsigned long firstRequests = NextRequest(a) - before;
    ASSERT_NE(first, nullptr);
    EXPECT_GT(firstRequests, 0u);

    before = NextRequest(a);
    // The same pointer with no request sent shows that the second answer came from the cache and
    // not from the server.
    EXPECT_EQ(loadFont(a, "7x13"), first);
    EXPECT_EQ(NextRequest(a) - before, 0u);

    // Another display, or another name for the same font, is another entry.
    before = NextRequest(b);
    XFontStruct* other = loadFont(b, "7x13");
    EXPECT_GT(NextRequest(b) - before, 0u);
    EXPECT_NE(other, first);
    before = NextRequest(a);
    XFontStruct* alias = loadFont(a, "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1");
    EXPECT_GT(NextRequest(a) - before, 0u);
    EXPECT_NE(alias, first);
}

TEST(LoadFont, UnknownNameIsAskedEveryTimeAndEmptyNameNever) {
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    // Two rounds are needed: if the failure of the first call were remembered, the second would
    // send no request.
    for (int i = 0; i < 2; ++i) {
        unsigned long before = NextRequest(d);
        EXPECT_EQ(loadFont(d, "-nobody-nosuchfont-medium-r-normal--13-*"), nullptr);
        EXPECT_GT(NextRequest(d) - before, 0u) << "call " << i;
    }
    unsigned long before = NextRequest(d);
    // The empty name is turned down before the server is involved, so the serial number stands
    // still.
    EXPECT_EQ(loadFont(d, ""), nullptr);
    EXPECT_EQ(NextRequest(d) - before, 0u);
}

// A font directory whose aliases are exactly the names a case's server
// knows, each a font of its own width: "wanted" 7x13, "fixed" 8x13,
// "helvetica" 6x13. Setting it as the server's whole font path hides every
// other font.
std::string fontDirWith(const std::vector<std::string>& names) {
    // Returns the new directory's path, or an empty string as soon as one step fails. The array
    // must be writable because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/graytop-fonts-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return "";
    const std::string dir = made;
    // Copies: the server does not open fonts through symbolic links.
    for (const char* f : {"6x13.pcf.gz", "7x13.pcf.gz", "8x13.pcf.gz"}) {
        // With an error_code, copy_file reports a missing font file here instead of throwing out
        // of the test.
        std::error_code error;
        std::filesystem::copy_file(std::string("/usr/share/fonts/X11/misc/") + f, dir + "/" + f,
                                   error);
        if (error) return "";
    }
    const char* six = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1";
    const char* seven = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso10646-1";
    const char* eight = "-misc-fixed-medium-r-normal--13-120-75-75-c-80-iso10646-1";
    FILE* fontsDir = std::fopen((dir + "/fonts.dir").c_str(), "w");
    if (fontsDir == nullptr) return "";
    // The first line of fonts.dir is the number of entries, so the 3 must change together with the
    // lines after it.
    std::fprintf(fontsDir, "3\n6x13.pcf.gz %s\n7x13.pcf.gz %s\n8x13.pcf.gz %s\n", six, seven,
                 eight);
    std::fclose(fontsDir);
    FILE* aliases = std::fopen((dir + "/fonts.alias").c_str(), "w");
    if (aliases == nullptr) return "";
    for (const std::string& name : names) {
        // Each alias line maps a name to one of the full names listed in fonts.dir. Any name other
        // than "wanted" and "fixed" gets the 6 pixel font.
        const char* target = name == "wanted" ? seven : name == "fixed" ? eight : six;
        std::fprintf(aliases, "%s %s\n", name.c_str(), target);
    }
    std::fclose(aliases);
    return dir;
}

void removeFontDir(const std::string& dir) {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

TEST(AddStyle, FontFallbacksAndTheFailureLine) {
    struct Case {
        const char* fontName;
        std::vector<std::string> known;  // the names the server has
        int fontWidth;                   // of "abcde" in the font taken; 0: none
        const char* expectOut;
    };
    // The width tells which font was taken: five characters give 35 at 7 pixels, 40 at 8 and 30 at
    // 6. An empty name is left out of the search, so a server knowing only "wanted" fails there
    // and the message lists two names.
    const Case cases[] = {
        {"wanted", {"wanted", "fixed", "helvetica"}, 35, ""},
        {"wanted", {"fixed", "helvetica"}, 40, ""},
        {"wanted", {"helvetica"}, 30, ""},
        {"wanted", {}, 0, "Failed to load any font (tried: wanted, fixed, helvetica)\n"},
        {"", {"wanted", "fixed", "helvetica"}, 40, ""},
        {"", {"helvetica"}, 30, ""},
        {"", {"wanted"}, 0, "Failed to load any font (tried: fixed, helvetica)\n"},
    };
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    int pathLength = 0;
    // The font path belongs to the server and not to this connection, so it is kept here to be put
    // back after the cases.
    char** savedPath = XGetFontPath(d, &pathLength);
    for (const Case& c : cases) {
        std::string known;
        for (const std::string& n : c.known) known += " " + n;
        SCOPED_TRACE(std::string("font \"") + c.fontName + "\", server knows:" + known);
        const std::string dir = fontDirWith(c.known);
        ASSERT_FALSE(dir.empty());
        char* path[] = {const_cast<char*>(dir.c_str())};
        XSetFontPath(d, path, 1);
        // The style is added over another connection, and the server promises no order between
        // connections. Waiting here makes sure the new path is in force first.
        XSync(d, False);

        StyleList list;
        list.display = freshDisplay();  // a new connection: nothing cached for it
        ASSERT_NE(list.display, nullptr);
        list.screen = DefaultScreen(list.display);
        // One style is present beforehand, so the checks can tell an appended style at index 1
        // from a failure that leaves the list at one entry.
        list.styles.push_back(Style{});
        list.styles[0].name = "first";
        testing::internal::CaptureStdout();
        addStyle(list, "second", {225, 225, 225}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 6, 2,
                 c.fontName);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        // The directory goes before the checks, since a failing ASSERT leaves the test at once and
        // would skip the removal.
        removeFontDir(dir);

        EXPECT_EQ(out, c.expectOut);
        // Adding a style does not select it: the current index stays on the first one, whether or
        // not a font was found.
        EXPECT_EQ(list.current, 0);
        ASSERT_EQ(list.styles.size(), c.fontWidth != 0 ? 2u : 1u);
        // Without a font no style was appended, so there is no index 1 to look at.
        if (c.fontWidth == 0) continue;
        const Style& s = list.styles[1];
        ASSERT_NE(s.font, nullptr);
        EXPECT_EQ(XTextWidth(s.font, "abcde", 5), c.fontWidth);
        EXPECT_EQ(s.name, "second");
        // The channels are packed as red, green and blue with eight bits each: 225 is 0xe1, which
        // gives 0xe1e1e1.
        EXPECT_EQ(s.fillPixel, 0xe1e1e1u);
        EXPECT_EQ(s.altPixel, 0x010203u);
        EXPECT_EQ(s.borderPixel, 0x040506u);
        EXPECT_EQ(s.textPixel, 0x070809u);
        EXPECT_EQ(s.fillRgb, (Rgb{225, 225, 225}));
        EXPECT_EQ(s.altRgb, (Rgb{1, 2, 3}));
        EXPECT_EQ(s.borderRgb, (Rgb{4, 5, 6}));
        EXPECT_EQ(s.textRgb, (Rgb{7, 8, 9}));
        EXPECT_TRUE(s.hasRgb);
        EXPECT_EQ(s.radius, 6);
        EXPECT_EQ(s.lineWidth, 2);
    }
    XSetFontPath(d, savedPath, pathLength);
    XFreeFontPath(savedPath);
    // Waits until the old path is back, so that connections opened by later tests find the usual
    // fonts.
    XSync(d, False);
}

TEST(AddStyle, UnknownFontFallsBackToFixedOnTheRealServer) {
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    StyleList list;
    list.display = d;
    list.screen = DefaultScreen(d);
    addStyle(list, "default", {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, 0, 1,
             "-nobody-nosuchfont-medium-r-normal--13-*");
    ASSERT_EQ(list.styles.size(), 1u);
    // Pointers can be compared because loadFont keeps one entry per display and name: asking for
    // "fixed" again returns the very font the style was given.
    EXPECT_EQ(list.styles[0].font, loadFont(d, "fixed"));
}

TEST(TextWidth, WithoutAFontEightPixelsPerCharacter) {
    struct Case {
        std::string text;
        int width;
    };
    // UTF-8 characters count once; a byte outside valid UTF-8 counts alone.
    const Case cases[] = {{"", 0},          {"Hello", 40},         {std::string("a\0b", 3), 24},
                          {"\xc3\xa9", 8},  {"a\xe2\x82\xac", 16}, {"\xc3", 8},
                          {"\xff\xfe", 16}, {"\xc3\xa9\xa9", 16}};
    std::size_t entries = widthCacheSize();
    for (const Case& c : cases) EXPECT_EQ(textWidth(nullptr, c.text), c.width) << c.text;
    // The estimate made without a font is never stored, as there is no font id to build a key
    // from.
    EXPECT_EQ(widthCacheSize(), entries);
}

// The cache key as it is specified: the font id in decimal, a NUL, the text.
std::string widthKey(XFontStruct* font, std::string_view text) {
    // The NUL marks where the id ends, so font 1 with text "23" and font 12 with text "3" get
    // different keys. It is built by count because appending the literal "\0" would add nothing.
    return std::to_string(font->fid) + std::string(1, '\0') + std::string(text);
}

TEST(TextWidth, CacheHitsAndKeysPerFontAndExactBytes) {
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    XFontStruct* seven = loadFont(d, "7x13");
    XFontStruct* eight = loadFont(d, "8x13");
    ASSERT_TRUE(seven && eight);
    // The cache is shared by the whole process and may hold entries from earlier tests, so sizes
    // are compared with this starting count.
    std::size_t entries = widthCacheSize();

    // Seven characters at 7 pixels make 49; the 8 pixel font below makes 56 of the same text.
    EXPECT_EQ(textWidth(seven, "Refresh"), 49);
    EXPECT_EQ(widthCacheSize(), entries + 1);
    EXPECT_TRUE(widthCacheHolds(widthKey(seven, "Refresh")));
    EXPECT_EQ(textWidth(seven, "Refresh"), 49);
    EXPECT_EQ(widthCacheSize(), entries + 1) << "a hit adds nothing";

    EXPECT_EQ(textWidth(eight, "Refresh"), 56);
    EXPECT_EQ(widthCacheSize(), entries + 2) << "another font is another key";
    EXPECT_TRUE(widthCacheHolds(widthKey(eight, "Refresh")));

    // The length is explicit: a NUL inside the text is part of the key.
    const std::string withNul("Re\0fresh", 8);
    // All eight bytes are measured, the NUL included, giving 56. Had the text been cut at the NUL,
    // the key for "Re" would exist and the width would be 14.
    EXPECT_EQ(textWidth(seven, withNul), 56);
    EXPECT_EQ(widthCacheSize(), entries + 3);
    EXPECT_TRUE(widthCacheHolds(widthKey(seven, withNul)));
    EXPECT_FALSE(widthCacheHolds(widthKey(seven, "Re")));
    EXPECT_EQ(textWidth(seven, "Re"), 14);
    EXPECT_EQ(widthCacheSize(), entries + 4);

    // Keys of many lengths, so every tail of the key hash is used.
    std::string grown;
    // The letter is appended after the body has run, so grown holds exactly n characters in each
    // round, starting with the empty text. Every length is asked twice, first as a miss and then
    // as a hit.
    for (int n = 0; n < 40; ++n, grown += char('a' + n % 26)) {
        EXPECT_EQ(textWidth(eight, grown), 8 * n) << n;
        EXPECT_EQ(textWidth(eight, grown), 8 * n) << n;
        EXPECT_TRUE(widthCacheHolds(widthKey(eight, grown))) << n;
    }
    // The 40 texts, lengths 0 to 39, add one entry each; the empty text is stored like the others.
    EXPECT_EQ(widthCacheSize(), entries + 4 + 40);
}

TEST(TextWidth, AHitIsAnsweredFromTheCacheAndAMissByXTextWidth) {
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    // A font of the test's own, whose metrics it may change under the cache.
    XFontStruct* font = XLoadQueryFont(d, "7x13");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(textWidth(font, "Refresh"), 49);
    XCharStruct* perChar = font->per_char;
    const XCharStruct minBounds = font->min_bounds;
    font->per_char = nullptr;  // XTextWidth now counts min_bounds.width a character
    font->min_bounds.width = 100;
    EXPECT_EQ(XTextWidth(font, "Refresh", 7), 700);
    EXPECT_EQ(textWidth(font, "Refresh"), 49) << "asked twice, measured once";
    // The added character makes this a new key, so it is measured with the altered metrics: eight
    // characters at 100 pixels.
    EXPECT_EQ(textWidth(font, "Refresh!"), 800);
    // The metrics are put back before XFreeFont, which releases the per_char array through this
    // pointer.
    font->per_char = perChar;
    font->min_bounds = minBounds;
    XFreeFont(d, font);
}

TEST(TextWidth, EmptiesItselfPastTheBound) {
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    XFontStruct* font = loadFont(d, "7x13");
    ASSERT_NE(font, nullptr);
    // Fill up to 8193 entries; each new text adds exactly one.
    char text[32];
    int i = 0;
    // The loop goes by the cache's size and not by a count of its own, so entries left by earlier
    // tests are allowed for. ASSERT stops it at the first mismatch instead of reporting thousands.
    while (widthCacheSize() < 8193) {
        std::size_t before = widthCacheSize();
        std::snprintf(text, sizeof text, "fill %d", i++);
        ASSERT_EQ(textWidth(font, text), 7 * static_cast<int>(std::strlen(text)));
        ASSERT_EQ(widthCacheSize(), before + 1) << text;
    }
    EXPECT_EQ(textWidth(font, "fill 0"), 42);
    EXPECT_EQ(widthCacheSize(), 8193u) << "a hit on a full cache keeps it";

    // Emptying takes place on a miss that finds 8193 entries already there, and the new text is
    // stored afterwards, which leaves one entry. Adding the 8193rd entry in the loop did not
    // trigger it.
    EXPECT_EQ(textWidth(font, "one more"), 56);
    EXPECT_EQ(widthCacheSize(), 1u);
    EXPECT_TRUE(widthCacheHolds(widthKey(font, "one more")));
    EXPECT_FALSE(widthCacheHolds(widthKey(font, "fill 0")));
    EXPECT_EQ(textWidth(font, "fill 0"), 42);
    EXPECT_EQ(widthCacheSize(), 2u) << "the emptied cache fills again";
}

TEST(TextWidth, UTF8IsMeasuredAsItsGlyphsAndLongTextsBypassTheCache) {
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    XFontStruct* seven = loadFont(d, "7x13");
    ASSERT_NE(seven, nullptr);
    // What is measured is what drawText draws: one Latin-1 byte or "?" per
    // character (U+0378 is unassigned: no font has it).
    struct Case {
        const char* utf8;
        const char* glyphs;
    } cases[] = {{"caf\xc3\xa9", "caf\xe9"}, {"\xcd\xb8!", "?!"}, {"a\xc3", "a?"}};
    // The expected width comes from the glyph bytes: the first text has five bytes but four
    // glyphs, so it measures 28 pixels and not 35. A lone lead byte is measured as "?".
    for (const Case& c : cases)
        EXPECT_EQ(textWidth(seven, c.utf8),
                  XTextWidth(seven, c.glyphs, int(std::strlen(c.glyphs))))
            << c.utf8;

    // Counted after the loop above, whose texts have entries of their own.
    const std::size_t entries = widthCacheSize();
    // The two lengths lie on either side of the limit: 256 bytes are still stored, 257 are
    // measured on each call.
    const std::string longest(256, 'x'), tooLong(257, 'x');
    EXPECT_EQ(textWidth(seven, longest), 7 * 256);
    EXPECT_EQ(widthCacheSize(), entries + 1);
    EXPECT_EQ(textWidth(seven, tooLong), 7 * 257);
    EXPECT_EQ(textWidth(seven, tooLong), 7 * 257);
    EXPECT_EQ(widthCacheSize(), entries + 1) << "a text past 256 bytes is never stored";
    EXPECT_FALSE(widthCacheHolds(widthKey(seven, tooLong)));
}

}  // namespace
