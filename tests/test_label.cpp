// Label layout and drawing, checked by reading the drawn pixels back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "toolkit/font.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/theme.h"
#include "toolkit/widgets/label.h"

namespace {

constexpr int kCanvasW = 400;
constexpr int kCanvasH = 200;

const Rgb kWhite{255, 255, 255};
const Rgb kText{20, 20, 20};
const Rgb kSelection{160, 190, 230};

bool sameRgb(Rgb a, Rgb b) { return a == b; }

// Ink bounds of one colour inside a read-back image.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
    bool empty() const { return x1 < 0; }
};

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(openCanvas(canvas, kCanvasW, kCanvasH, error)) << error;
        font = canvas.styles.styles[0].font;
        ASSERT_EQ(font->ascent + font->descent, 13);
        clear();
    }
    void TearDown() override { closeCanvas(canvas); }

    void clear() { fillCanvas(canvas, WhitePixel(canvas.display, canvas.screen)); }

    Label labelAt(int x, int y, int w, int h) {
        return makeLabel(canvas.display, canvas.screen, canvas.pixmap, canvas.gc, &canvas.styles,
                         x, y, w, h);
    }
    Label label(int x, int y, int w, int h, const std::string& text) {
        Label l = labelAt(x, y, w, h);
        l.base.text = text;
        return l;
    }

    void readBack() {
        image = grabPixels(canvas.display, canvas.pixmap, 0, 0, kCanvasW, kCanvasH);
        ASSERT_TRUE(image.ok());
    }

    Rgb at(int x, int y) const { return image.rgb(x, y); }

    // Bounds of the pixels of one colour (or, with match false, of every
    // pixel that is not that colour).
    Box bounds(Rgb color, bool match = true) const {
        Box b;
        for (int y = 0; y < kCanvasH; ++y)
            for (int x = 0; x < kCanvasW; ++x)
                if (sameRgb(at(x, y), color) == match) {
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x);
                    b.y1 = std::max(b.y1, y);
                }
        return b;
    }

    // Ink of a string relative to its drawing origin, from the font itself.
    XCharStruct ink(const std::string& s) const {
        int dir = 0, asc = 0, desc = 0;
        XCharStruct overall{};
        XTextExtents(font, s.data(), int(s.size()), &dir, &asc, &desc, &overall);
        return overall;
    }

    TestCanvas canvas;
    XFontStruct* font = nullptr;
    Grab image;
};

TEST_F(LabelTest, SingleLineSitsFiveBelowTopOfA26PixelLabel) {
    // L = 13 + 2 = 15; (26 - 15) * 0.5 truncates to 5.
    Label l = label(10, 20, 200, 26, "Hello");
    draw(l);
    readBack();
    const int lineTop = 25;
    const int baseline = lineTop + font->ascent;
    XCharStruct c = ink("Hello");
    Box b = bounds(kWhite, false);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.y0, baseline - c.ascent);
    EXPECT_EQ(b.y1, baseline + c.descent - 1);
    EXPECT_EQ(b.x0, 12 + c.lbearing);  // left + inset 2
}

TEST_F(LabelTest, LineThatDoesNotFitWhollyIsNotDrawn) {
    // A 15-pixel line in a 10-pixel label: not a single request.
    Label l = label(10, 20, 200, 10, "Hello");
    unsigned long before = NextRequest(canvas.display);
    draw(l);
    EXPECT_EQ(NextRequest(canvas.display), before);
    readBack();
    EXPECT_TRUE(bounds(kWhite, false).empty());
}

TEST_F(LabelTest, VerticalAlignmentPlacesTheBlock) {
    // Label top 20, 50 wide (46 for a line, so "alpha beta" wraps), 15-pixel lines.
    struct Case {
        const char* text;
        int height;
        bool wrap;
        double valign;
        int firstTop;
        int lastTop;
        const char* lastLine;
    };
    const Case cases[] = {
        {"Hello", 60, false, 0.0, 20, 20, "Hello"},
        {"Hello", 60, false, 0.5, 42, 42, "Hello"},  // free height 45
        {"Hello", 60, false, 1.0, 65, 65, "Hello"},
        // 30 pixels of lines in 21: (21 - 30) * 0.5 truncates to -4, not -5;
        // the second line would end at 46, past the bottom at 41.
        {"alpha beta", 21, true, 0.5, 16, 16, "alpha"},
        // Starting 9 above the top, both lines fit below the bottom edge and
        // nothing is clipped at the top.
        {"alpha beta", 21, true, 1.0, 11, 26, "beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " valign " << c.valign);
        clear();
        Label l = label(10, 20, 50, c.height, c.text);
        l.wrap = c.wrap;
        l.valign = c.valign;
        draw(l);
        readBack();
        Box b = bounds(kWhite, false);
        ASSERT_FALSE(b.empty());
        const std::string first = c.wrap ? "alpha" : c.text;
        EXPECT_EQ(b.y0, c.firstTop + font->ascent - ink(first).ascent);
        EXPECT_EQ(b.y1, c.lastTop + font->ascent + ink(c.lastLine).descent - 1);
    }
}

TEST_F(LabelTest, HorizontalAlignmentTable) {
    // Label from x 10 to 210, inset 2: 196 pixels for the line.
    struct Case {
        const char* text;
        double halign;
        int originX;
    };
    const std::string wide(40, 'W');  // 280 pixels, wider than the label
    // clang-format off
    const Case cases[] = {
        {"abc", 0.0, 12},            // left + p
        {"abc", 0.5, 99},            // 12 + trunc(175 * 0.5)
        {"abc", 1.0, 187},           // right end at 208 = right - p
        {wide.c_str(), 1.0, 12},     // never left of left + p
        {wide.c_str(), 0.5, 12},
    };
    // clang-format on
    for (const Case& c : cases) {
        clear();
        Label l = label(10, 20, 200, 26, c.text);
        l.halign = c.halign;
        draw(l);
        readBack();
        Box b = bounds(kWhite, false);
        ASSERT_FALSE(b.empty()) << c.text << " " << c.halign;
        EXPECT_EQ(b.x0, c.originX + ink(c.text).lbearing) << c.text << " " << c.halign;
    }
    // The right-aligned "abc" (21 pixels) ends exactly at right - p = 208.
    ASSERT_EQ(ink("abc").width, 21);
    clear();
    Label l = label(10, 20, 200, 26, "abc");
    l.halign = 1.0;
    draw(l);
    readBack();
    EXPECT_EQ(bounds(kWhite, false).x1, 187 + ink("abc").rbearing - 1);
}

TEST_F(LabelTest, RoundedLookWidensTheInsetTo14) {
    unsetenv("VELLUMTK_ROUNDED");
    roundedLook().enabled = true;
    Label l = label(10, 20, 200, 26, "abc");
    draw(l);
    // Wrapping measures against 200 - 28 = 172 pixels: 24 cells of 7 fit.
    Label w = label(10, 20, 200, 26, std::string(12, 'a') + " " + std::string(11, 'b'));
    w.wrap = true;
    std::vector<std::string> lines = layoutLines(w);
    w.base.right += 1;
    w.base.text += "b";
    std::vector<std::string> split = layoutLines(w);
    roundedLook().enabled = false;
    readBack();
    EXPECT_EQ(bounds(kWhite, false).x0, 10 + 14 + ink("abc").lbearing);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(split.size(), 2u);  // 25 cells, 175 pixels, in 173
}

TEST_F(LabelTest, MnemonicPassTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    // clang-format off
    const Case cases[] = {
        {"&&", "&"},         {"&File", "File"},   {"end&", "end"}, {"a&&&b", "a&b"},
        {"&&&", "&"},        {"&&&&", "&&"},      {"", ""},        {"plain", "plain"},
        {"Save && &Quit", "Save & Quit"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(stripMnemonics(c.in), c.out) << c.in;

    Label l = label(10, 20, 200, 26, "&Open && &Save&");
    EXPECT_EQ(layoutLines(l), std::vector<std::string>{"Open & Save"});
    l.mnemonics = false;
    EXPECT_EQ(layoutLines(l), std::vector<std::string>{"&Open && &Save&"});
}

TEST_F(LabelTest, MnemonicsShapeTheDrawnText) {
    // "&&x" with mnemonics draws what "&x" draws without them.
    Label a = label(10, 20, 200, 26, "&&x");
    draw(a);
    readBack();
    Box withPass = bounds(kWhite, false);
    clear();
    Label b = label(10, 20, 200, 26, "&x");
    b.mnemonics = false;
    draw(b);
    readBack();
    Box without = bounds(kWhite, false);
    ASSERT_FALSE(withPass.empty());
    EXPECT_EQ(withPass.x0, without.x0);
    EXPECT_EQ(withPass.x1, without.x1);
}

TEST_F(LabelTest, WrapBreaksAtSpacesToFitTheWidth) {
    // Cells are 7 pixels wide; the line may use width - 4.
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"alpha beta", 100, {"alpha beta"}},
        {"alpha beta", 50, {"alpha", "beta"}},
        {"ab cd", 39, {"ab cd"}},  // 35 pixels in exactly 35
        {"ab cd", 38, {"ab", "cd"}},
        {"extraordinary x", 30, {"extraordinary", "x"}},  // wide word stays whole
        {"a  b", 200, {"a  b"}},                          // empty word kept
        {"one two three four", 60, {"one two", "three", "four"}},
        {"", 50, {""}},
        {"&Open &File", 200, {"Open File"}},
    };
    for (const Case& c : cases) {
        Label l = label(0, 0, c.width, 100, c.text);
        l.wrap = true;
        EXPECT_EQ(layoutLines(l), c.lines) << c.text << " in " << c.width;
    }
    // Without wrap the text is one line however wide, newlines included.
    Label l = label(0, 0, 20, 100, "alpha beta\ngamma");
    EXPECT_EQ(layoutLines(l), std::vector<std::string>{"alpha beta\ngamma"});
}

TEST_F(LabelTest, WrappedLinesAreDrawnOneLineHeightApartAtTheLeftInset) {
    Label l = label(10, 20, 50, 60, "alpha beta");
    l.wrap = true;
    draw(l);
    readBack();
    // Two 15-pixel lines in 60: block top 20 + 15 = 35, second line at 50.
    XCharStruct a = ink("alpha");
    XCharStruct b = ink("beta");
    Box first{}, second{};
    for (int y = 0; y < kCanvasH; ++y)
        for (int x = 0; x < kCanvasW; ++x) {
            if (sameRgb(at(x, y), kWhite)) continue;
            Box& into = y < 50 ? first : second;
            into.x0 = std::min(into.x0, x);
            into.y0 = std::min(into.y0, y);
            into.x1 = std::max(into.x1, x);
            into.y1 = std::max(into.y1, y);
        }
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(first.y0, 35 + font->ascent - a.ascent);
    EXPECT_EQ(second.y0, 50 + font->ascent - b.ascent);
    EXPECT_EQ(first.x0, 12 + a.lbearing);
    EXPECT_EQ(second.x0, 12 + b.lbearing);
}

TEST_F(LabelTest, SelectionHighlightFillExtents) {
    // Label at x 10, line origin 12, line top 25; cells 7 pixels wide.
    struct Case {
        const char* text;
        int start, end;
        bool wrap;
        int width;
        bool filled;
        int x0, x1;  // inclusive columns of the fill
    };
    // clang-format off
    const Case cases[] = {
        {"abcdef", 2, 4, false, 200, true, 26, 39},
        {"abc", 1, 99, false, 200, true, 19, 32},      // end cut at the text
        {"a&bc", 0, 2, false, 200, true, 12, 25},      // bytes before the pass
        {"abcdef", 3, 3, false, 200, false, 0, 0},     // empty range
        {"abcdef", -1, 2, false, 200, false, 0, 0},    // no selection
        {"abcdef", 4, 2, false, 200, false, 0, 0},
        {"", 0, 1, false, 200, false, 0, 0},           // width 0
        {"alpha beta", 0, 3, true, 50, false, 0, 0},   // two lines: none
        {"alpha beta", 0, 3, true, 200, true, 12, 32}, // wrap on, one line
    };
    // clang-format on
    for (const Case& c : cases) {
        clear();
        Label l = label(10, 20, c.width, 26, c.text);
        l.selectable = true;
        l.selectionStart = c.start;
        l.selectionEnd = c.end;
        l.wrap = c.wrap;
        draw(l);
        readBack();
        Box sel = bounds(kSelection);
        if (!c.filled) {
            EXPECT_TRUE(sel.empty()) << c.text << " " << c.start << ".." << c.end;
            continue;
        }
        ASSERT_FALSE(sel.empty()) << c.text << " " << c.start << ".." << c.end;
        EXPECT_EQ(sel.x0, c.x0) << c.text;
        EXPECT_EQ(sel.x1, c.x1) << c.text;
        EXPECT_EQ(sel.y0, 26) << c.text;  // line top + 1
        EXPECT_EQ(sel.y1, 38) << c.text;  // height L - 2 = 13
    }
    // Not selectable: no highlight even with a range.
    clear();
    Label l = label(10, 20, 200, 26, "abcdef");
    l.selectionStart = 0;
    l.selectionEnd = 3;
    draw(l);
    readBack();
    EXPECT_TRUE(bounds(kSelection).empty());
}

TEST_F(LabelTest, TextColourFollowsSensitivity) {
    struct Case {
        bool sensitive;
        Rgb disabled;
        Rgb ink;
    };
    const Case cases[] = {
        {true, {140, 140, 140}, kText},
        {false, {140, 140, 140}, {140, 140, 140}},
        {false, {200, 0, 0}, {200, 0, 0}},
    };
    for (const Case& c : cases) {
        clear();
        Label l = label(10, 20, 200, 26, "Hello");
        EXPECT_TRUE(sameRgb(l.disabledColor, Rgb{140, 140, 140}));
        l.base.sensitive = c.sensitive;
        l.disabledColor = c.disabled;
        draw(l);
        readBack();
        Box all = bounds(kWhite, false);
        ASSERT_FALSE(all.empty());
        // Every non-background pixel is the expected colour, and the text
        // sits where it always does.
        int others = 0;
        for (int y = all.y0; y <= all.y1; ++y)
            for (int x = all.x0; x <= all.x1; ++x)
                if (!sameRgb(at(x, y), kWhite) && !sameRgb(at(x, y), c.ink)) ++others;
        EXPECT_EQ(others, 0) << c.sensitive;
        EXPECT_EQ(all.y0, 25 + font->ascent - ink("Hello").ascent);
    }
}

TEST_F(LabelTest, ConstructorDefaultsAndThemedDisabledColour) {
    Label l = labelAt(5, 6, 70, 80);
    EXPECT_EQ(l.base.className, "GtkLabel");
    EXPECT_EQ(l.base.text, "Label");
    EXPECT_EQ(l.base.right, 75);
    EXPECT_EQ(l.base.bottom, 86);
    EXPECT_EQ(l.halign, 0.0);
    EXPECT_EQ(l.valign, 0.5);
    EXPECT_FALSE(l.wrap);
    EXPECT_FALSE(l.selectable);
    EXPECT_TRUE(l.mnemonics);
    EXPECT_EQ(l.selectionStart, -1);
    EXPECT_EQ(l.selectionEnd, -1);
    EXPECT_TRUE(sameRgb(l.selectionColor, Rgb{160, 190, 230}));

    Theme theme{"t", "T", "test theme", 0, {}};
    theme.colors[slotMuted] = Rgb{1, 2, 3};
    theme.colors[slotSurface] = Rgb{9, 9, 9};
    toolkit_theme = &theme;
    Label themed = labelAt(0, 0, 10, 10);
    toolkit_theme = nullptr;
    EXPECT_TRUE(sameRgb(themed.disabledColor, Rgb{1, 2, 3}));
    // The selection colour is the application's to change, not the theme's.
    EXPECT_TRUE(sameRgb(themed.selectionColor, Rgb{160, 190, 230}));
}

TEST_F(LabelTest, InvisibleLabelSendsNothing) {
    Label l = label(10, 20, 200, 26, "Hello");
    l.base.visible = false;
    unsigned long before = NextRequest(canvas.display);
    draw(l);
    EXPECT_EQ(NextRequest(canvas.display), before);
    readBack();
    EXPECT_TRUE(bounds(kWhite, false).empty());
}

}  // namespace
