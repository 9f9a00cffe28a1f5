// Font loading and its cache, style creation with font fallbacks, and the
// text-width cache.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/xserver.h"
#include "toolkit/font.h"

namespace {

// Connections used with the caches stay open for the whole process: the
// caches key on the Display pointer.
Display* freshDisplay() {
    static auto* kept = new std::vector<Display*>();
    Display* d = openTestDisplay();
    EXPECT_NE(d, nullptr);
    kept->push_back(d);
    return d;
}

TEST(LoadFont, CachedPerDisplayAndName) {
    Display* a = freshDisplay();
    Display* b = freshDisplay();
    ASSERT_TRUE(a && b);
    unsigned long before = NextRequest(a);
    XFontStruct* first = loadFont(a, "7x13");
    unsigned long firstRequests = NextRequest(a) - before;
    ASSERT_NE(first, nullptr);
    EXPECT_GT(firstRequests, 0u);

    before = NextRequest(a);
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
    for (int i = 0; i < 2; ++i) {
        unsigned long before = NextRequest(d);
        EXPECT_EQ(loadFont(d, "-nobody-nosuchfont-medium-r-normal--13-*"), nullptr);
        EXPECT_GT(NextRequest(d) - before, 0u) << "call " << i;
    }
    unsigned long before = NextRequest(d);
    EXPECT_EQ(loadFont(d, ""), nullptr);
    EXPECT_EQ(NextRequest(d) - before, 0u);
}

// The hook: names in failing give no font, every other name is loaded from
// the server as "8x13" so the result is recognisable. Every name asked for is
// recorded.
std::set<std::string> failing;
std::vector<std::string> asked;

XFontStruct* hookLoader(Display* display, const char* name) {
    asked.emplace_back(name);
    if (failing.count(name) != 0) return nullptr;
    return XLoadQueryFont(display, "8x13");
}

struct FallbackCase {
    const char* fontName;
    std::set<std::string> failing;
    std::vector<std::string> expectAsked;
    bool expectAdded;
    const char* expectOut;
};

TEST(AddStyle, FontFallbacksAndTheFailureLine) {
    const FallbackCase cases[] = {
        {"wanted", {}, {"wanted"}, true, ""},
        {"wanted", {"wanted"}, {"wanted", "fixed"}, true, ""},
        {"wanted", {"wanted", "fixed"}, {"wanted", "fixed", "helvetica"}, true, ""},
        {"wanted",
         {"wanted", "fixed", "helvetica"},
         {"wanted", "fixed", "helvetica"},
         false,
         "Failed to load any font (tried: wanted, fixed, helvetica)\n"},
        {"", {"fixed", "helvetica"}, {"fixed", "helvetica"}, false,
         "Failed to load any font (tried: fixed, helvetica)\n"},
        {"", {"helvetica"}, {"fixed"}, true, ""},
    };
    for (const FallbackCase& c : cases) {
        Display* d = freshDisplay();  // a new connection: nothing cached for it
        ASSERT_NE(d, nullptr);
        StyleList list;
        list.display = d;
        list.screen = DefaultScreen(d);
        list.styles.push_back(Style{});
        list.styles[0].name = "first";
        failing = c.failing;
        asked.clear();
        setFontLoader(hookLoader);
        testing::internal::CaptureStdout();
        addStyle(list, "second", {225, 225, 225}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 6, 2,
                 c.fontName);
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        setFontLoader(nullptr);

        const std::string label = std::string("font \"") + c.fontName + "\", " +
                                  std::to_string(c.failing.size()) + " failing";
        EXPECT_EQ(asked, c.expectAsked) << label;
        EXPECT_EQ(out, c.expectOut) << label;
        ASSERT_EQ(list.styles.size(), c.expectAdded ? 2u : 1u) << label;
        EXPECT_EQ(list.current, 0) << label;
        if (!c.expectAdded) continue;
        const Style& s = list.styles[1];
        ASSERT_NE(s.font, nullptr) << label;
        EXPECT_EQ(XTextWidth(s.font, "abcde", 5), 40) << label;  // the 8x13 the hook loaded
        EXPECT_EQ(s.name, "second");
        EXPECT_EQ(s.fillPixel, 0xe1e1e1u);
        EXPECT_EQ(s.altPixel, 0x010203u);
        EXPECT_EQ(s.borderPixel, 0x040506u);
        EXPECT_EQ(s.textPixel, 0x070809u);
        EXPECT_EQ(s.fillRgb, (Rgb{225, 225, 225}));
        EXPECT_EQ(s.textRgb, (Rgb{7, 8, 9}));
        EXPECT_TRUE(s.hasRgb);
        EXPECT_EQ(s.radius, 6);
        EXPECT_EQ(s.lineWidth, 2);
    }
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
    EXPECT_EQ(list.styles[0].font, loadFont(d, "fixed"));
}

TEST(TextWidth, WithoutAFontEightPixelsPerByte) {
    struct Case {
        std::string text;
        int width;
    };
    const Case cases[] = {{"", 0}, {"Hello", 40}, {std::string("a\0b", 3), 24}, {"\xc3\xa9", 16}};
    std::size_t entries = widthCacheSize();
    for (const Case& c : cases) EXPECT_EQ(textWidth(nullptr, c.text), c.width) << c.text;
    EXPECT_EQ(widthCacheSize(), entries);
}

TEST(TextWidth, CacheHitsAndKeysPerFontAndExactBytes) {
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    XFontStruct* seven = loadFont(d, "7x13");
    XFontStruct* eight = loadFont(d, "8x13");
    ASSERT_TRUE(seven && eight);
    std::size_t entries = widthCacheSize();

    EXPECT_EQ(textWidth(seven, "Refresh"), 49);
    EXPECT_EQ(widthCacheSize(), entries + 1);
    EXPECT_TRUE(widthCacheContains(seven, "Refresh"));
    EXPECT_EQ(textWidth(seven, "Refresh"), 49);
    EXPECT_EQ(widthCacheSize(), entries + 1) << "a hit adds nothing";

    EXPECT_EQ(textWidth(eight, "Refresh"), 56);
    EXPECT_EQ(widthCacheSize(), entries + 2) << "another font is another key";

    // The length is explicit: a NUL inside the text is part of the key.
    const std::string withNul("Re\0fresh", 8);
    EXPECT_EQ(textWidth(seven, withNul), XTextWidth(seven, withNul.data(), 8));
    EXPECT_EQ(widthCacheSize(), entries + 3);
    EXPECT_TRUE(widthCacheContains(seven, withNul));
    EXPECT_FALSE(widthCacheContains(seven, "Re"));
}

TEST(TextWidth, EmptiesItselfPastTheBound) {
    Display* d = freshDisplay();
    ASSERT_NE(d, nullptr);
    XFontStruct* font = loadFont(d, "7x13");
    ASSERT_NE(font, nullptr);
    // Fill up to 8193 entries; each new text adds exactly one.
    char text[32];
    int i = 0;
    while (widthCacheSize() < 8193) {
        std::size_t before = widthCacheSize();
        std::snprintf(text, sizeof text, "fill %d", i++);
        ASSERT_EQ(textWidth(font, text), 7 * static_cast<int>(std::strlen(text)));
        ASSERT_EQ(widthCacheSize(), before + 1) << text;
    }
    EXPECT_EQ(textWidth(font, "fill 0"), 42);
    EXPECT_EQ(widthCacheSize(), 8193u) << "a hit on a full cache keeps it";

    EXPECT_EQ(textWidth(font, "one more"), 56);
    EXPECT_EQ(widthCacheSize(), 1u);
    EXPECT_TRUE(widthCacheContains(font, "one more"));
    EXPECT_FALSE(widthCacheContains(font, "fill 0"));
}

}  // namespace
