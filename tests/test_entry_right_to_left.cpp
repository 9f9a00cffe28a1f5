// Right-to-left text in the entry and in selections, read back from the
// pixels of the private server: "Filter:" and a bare entry show a Hebrew,
// Arabic or mixed line as a label of the same text shows it; the caret sits
// where its logical place is seen; scrolling keeps it inside; a selection's
// highlight covers the selected characters where they are seen, apart where
// the selection crosses the edge of a run. The keys still step in logical
// order.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "base/utf8.h"
#include "support/app_window.h"
#include "support/canvas.h"
#include "support/child.h"
#include "support/files.h"
#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/glyphs_layout.h"
#include "toolkit/primitives.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/label.h"

namespace {

// The canvas entry: 200 x 30 at (20, 20) in the 7-pixel fixed font, the
// text's left end at x 28, its baseline at y 39, the text area 184 wide.
constexpr int kLeft = 20, kTop = 20, kOrigin = 28, kCell = 7;
constexpr unsigned long kText = 0x141414;            // the style's text, also the caret
constexpr unsigned long kSelection = 0xb4cdf5;       // the entry's (180,205,245)
constexpr unsigned long kLabelSelection = 0xa0bee6;  // the label's (160,190,230)

// Hebrew and Arabic, written as their bytes.
const std::string alef = "\xd7\x90", bet = "\xd7\x91", gimel = "\xd7\x92";
const std::string shalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";  // שלום
const std::string salam = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";   // سلام
const std::string bayt = "\xd8\xa8\xd9\x8a\xd8\xaa";            // بيت
const std::string mixed = "ab " + alef + bet + " 12";           // seen "ab 12 בא"

// A rectangle to read back.
struct Area {
    int x, y, width, height;
};

Grab read(Display* d, Drawable drawable, const Area& a) {
    XSync(d, False);
    return grabPixels(d, drawable, a.x, a.y, a.width, a.height);
}

// text drawn by a label, its line's origin at (x, baseline), over a copy of
// picture's top left a.x + a.width by a.y + a.height; that copy's area a.
Grab labelOver(Display* d, Drawable picture, StyleList& styles, const std::string& styleName,
               const std::string& text, int x, int baseline, const Area& a) {
    const int screen = DefaultScreen(d);
    const unsigned width = unsigned(a.x + a.width), height = unsigned(a.y + a.height);
    const Pixmap copy =
        XCreatePixmap(d, RootWindow(d, screen), width, height, unsigned(DefaultDepth(d, screen)));
    XGCValues values;
    values.graphics_exposures = False;
    const GC gc = XCreateGC(d, copy, GCGraphicsExposures, &values);
    XCopyArea(d, picture, copy, gc, 0, 0, width, height, 0, 0);
    XFontStruct* font = lookupStyle(styles, styleName).font;
    Label label = makeLabel(d, screen, copy, gc, &styles, x - textInset(font),
                            baseline - font->ascent, 4000, labelLineHeight(font));
    label.base.styleName = styleName;
    label.base.text = text;
    label.halign = label.valign = 0;
    label.mnemonics = false;
    draw(label);
    Grab g = read(d, copy, a);
    XFreeGC(d, gc);
    XFreePixmap(d, copy);
    return g;
}

int baselineOf(const Entry& e) {
    const XFontStruct* font = widgetStyle(e.base).font;
    return e.base.top + (widgetHeight(e.base) + font->ascent - font->descent) / 2;
}

// The entry's text rows inside its clip margins (3 pixels a side at 1).
Area textRows(const Entry& e) {
    const XFontStruct* font = widgetStyle(e.base).font;
    const int baseline = baselineOf(e);
    return {e.base.left + 3, baseline - font->ascent, widgetWidth(e.base) - 6,
            font->ascent + font->descent};
}

// The runs [from, to) of columns in row y, x0 <= x < x1, that hold pixel.
std::vector<std::pair<int, int>> runsOf(const Grab& g, int y, int x0, int x1,
                                        unsigned long pixel) {
    std::vector<std::pair<int, int>> runs;
    for (int x = x0; x < x1; ++x) {
        if (g.at(x, y) != pixel) continue;
        if (!runs.empty() && runs.back().second == x)
            ++runs.back().second;
        else
            runs.push_back({x, x + 1});
    }
    return runs;
}

// Cell ranges as pixel columns from x.
std::vector<std::pair<int, int>> columns(int x, const std::vector<std::pair<int, int>>& cells) {
    std::vector<std::pair<int, int>> out;
    for (const auto& [from, to] : cells) out.push_back({x + kCell * from, x + kCell * to});
    return out;
}

std::string hebrewLetters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) appendUtf8(s, char32_t(0x5d0 + i % 27));
    return s;
}

class RightToLeftEntry : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(openCanvas(canvas, 400, 100, error)) << error;
        fillCanvas(canvas, 0x646464);
        ASSERT_TRUE(windowStyle(1, window));
    }
    void TearDown() override { closeCanvas(canvas); }

    // The default style's colours in the window's font at scale, as the
    // window takes it (at 1 the ISO 10646 fixed font, which has Hebrew).
    bool windowStyle(double scale, StyleList& styles) {
        styles.display = canvas.display;
        styles.window = canvas.pixmap;
        styles.screen = canvas.screen;
        styles.gc = canvas.gc;
        addStyle(styles, "default", kDefaultFill, kDefaultAlt, kDefaultBorder, kDefaultText, 6, 1,
                 scaledFontName(canvas.display, 13, scale));
        selectStyle(styles, "default");
        return styles.styles.size() == 1;
    }

    Entry make(StyleList& styles, int width = 200, int height = 30) {
        return makeEntry(canvas.display, canvas.screen, canvas.pixmap, canvas.gc, &styles, kLeft,
                         kTop, width, height);
    }
    Entry make() { return make(window); }

    Grab whole() { return read(canvas.display, canvas.pixmap, {0, 0, 400, 100}); }

    // The column of the caret's right edge in row 26 (above the glyphs, on
    // the caret), or -1; count, how many caret pixels the row holds.
    int caretColumn(int& count) {
        const Grab g = whole();
        const std::vector<std::pair<int, int>> runs = runsOf(g, kTop + 6, 0, 400, kText);
        count = 0;
        for (const auto& [from, to] : runs) count += to - from;
        return runs.size() == 1 ? runs[0].second - 1 : -1;
    }

    TestCanvas canvas;
    StyleList window;
};

}  // namespace

// At 1 and 2, left- and right-aligned, what the entry draws of each text is,
// pixel for pixel, what a label draws of it at the same origin and baseline
// over the same box.
TEST_F(RightToLeftEntry, TheEntryShowsTheLineALabelShows) {
    const std::string texts[] = {
        shalom,
        salam,
        mixed,
        "ab " + alef + bet + gimel + " 123",
        shalom + " world 42",
        "abc " + bayt + "!",
    };
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        StyleList styles;
        ASSERT_TRUE(windowStyle(scale, styles));
        XFontStruct* font = styles.styles[0].font;
        for (const std::string& text : texts)
            for (const int alignment : {entryAlignLeft, entryAlignRight}) {
                SCOPED_TRACE(testing::Message() << text << " aligned " << alignment);
                fillCanvas(canvas, 0x646464);
                Entry e = make(styles, 360, int(30 * scale));
                e.alignment = alignment;
                setText(e, "");
                e.placeholder.clear();
                draw(e);
                XSync(canvas.display, False);
                setText(e, text);
                const Area area = textRows(e);
                // Right-aligned, the line's advance ends at the inset of 8.
                const int origin = alignment == entryAlignLeft
                                       ? kLeft + 8
                                       : kLeft + 360 - 8 - textWidth(font, text);
                const Grab want = labelOver(canvas.display, canvas.pixmap, styles, "", text,
                                            origin, baselineOf(e), area);
                EXPECT_FALSE(want == read(canvas.display, canvas.pixmap, area)) << "no ink";
                draw(e);
                const Grab got = read(canvas.display, canvas.pixmap, area);
                EXPECT_TRUE(got == want) << pictureDifference(got, want);
            }
    }
}

// The caret at each logical place, read from its pixels: beside the
// character before it on that character's side of its run, at 0 on the
// paragraph's start; a press there puts the caret at the lowest place seen
// there. "ab אב 12" is seen "ab 12 בא"; "אב cd", a right-to-left paragraph,
// "cd בא".
TEST_F(RightToLeftEntry, TheCaretSitsWhereItsLogicalPlaceIsSeen) {
    struct Place {
        int at;    // byte
        int cell;  // the caret's x from the text's left end, in cells
    };
    struct Case {
        std::string text;
        std::vector<Place> places;
    } cases[] = {
        {mixed, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 7}, {7, 6}, {8, 5}, {9, 4}, {10, 5}}},
        {alef + bet + " cd", {{0, 5}, {2, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const Place& p : c.places) {
            SCOPED_TRACE(p.at);
            fillCanvas(canvas, 0x646464);
            Entry e = make();
            setText(e, c.text);
            e.caret = e.anchor = p.at;
            e.base.focused = true;
            EXPECT_EQ(boundaryX(e, p.at), kCell * p.cell);
            draw(e);
            int count = 0;
            EXPECT_EQ(caretColumn(count), kOrigin + kCell * p.cell);
            EXPECT_EQ(count, 2) << "the caret alone, two pixels wide";
            const int pressed = boundaryAt(e, kOrigin + kCell * p.cell);
            EXPECT_EQ(boundaryX(e, pressed), kCell * p.cell);
            EXPECT_LE(pressed, p.at);
        }
    }
}

// The keys step and erase in logical order whatever the text looks like.
TEST_F(RightToLeftEntry, KeysStepAndEraseInLogicalOrder) {
    struct Case {
        const char* name;
        std::vector<KeySym> keys;
        std::string text;
        int caret;
    } cases[] = {
        {"right over the run", {XK_Home, XK_Right, XK_Right, XK_Right, XK_Right}, mixed, 5},
        {"backspace after alef",
         {XK_Home, XK_Right, XK_Right, XK_Right, XK_Right, XK_BackSpace},
         "ab " + bet + " 12",
         3},
        {"delete at the run's start",
         {XK_Home, XK_Right, XK_Right, XK_Right, XK_Delete},
         "ab " + bet + " 12",
         3},
        {"left from the end", {XK_End, XK_Left, XK_Left, XK_Left, XK_Left}, mixed, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entry e = make();
        setText(e, mixed);
        e.base.focused = true;
        for (KeySym k : c.keys) ASSERT_TRUE(handleKey(e, k, ""));
        EXPECT_EQ(e.base.text, c.text);
        EXPECT_EQ(e.caret, c.caret);
    }
}

// Forty Hebrew letters (280 pixels in the 184-pixel area), a right-to-left
// paragraph: at its logical end the caret is at the line's left end, at its
// start at the right end. After each key the caret is drawn inside the text
// area, and inside the clip margins the entry shows the label's line
// scrolled as far; nothing is drawn outside the box.
TEST_F(RightToLeftEntry, ScrollingKeepsTheCaretInside) {
    const std::string text = hebrewLetters(40);
    struct Case {
        const char* name;
        std::vector<KeySym> keys;
        int scroll;
    } cases[] = {
        {"at the end", {}, 0},
        {"home", {XK_Home}, 96},
        {"home, five right", {XK_Home, XK_Right, XK_Right, XK_Right, XK_Right, XK_Right}, 96},
        {"home, end", {XK_Home, XK_End}, 0},
        {"end, left past the area", std::vector<KeySym>(30, XK_Left), 30 * kCell - 184},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillCanvas(canvas, 0x646464);
        Entry e = make();
        setText(e, "");
        e.placeholder.clear();
        draw(e);
        XSync(canvas.display, False);
        setText(e, text);
        e.base.focused = true;
        for (KeySym k : c.keys) ASSERT_TRUE(handleKey(e, k, ""));
        EXPECT_EQ(e.scroll, c.scroll);
        const int caretX = kOrigin + boundaryX(e, e.caret) - e.scroll;
        EXPECT_GE(caretX, kOrigin);
        EXPECT_LE(caretX, kOrigin + textAreaWidth(e));
        const Area area = textRows(e);
        e.caretVisible = false;  // the text alone against the label's
        const Grab want = labelOver(canvas.display, canvas.pixmap, window, "", text,
                                    kOrigin - e.scroll, baselineOf(e), area);
        draw(e);
        const Grab got = read(canvas.display, canvas.pixmap, area);
        EXPECT_TRUE(got == want) << pictureDifference(got, want);
        const Grab g = whole();
        EXPECT_EQ(g.count(0, area.y, kLeft - 1, area.y + area.height - 1, kText), 0);
        EXPECT_EQ(g.count(kLeft + 201, area.y, 399, area.y + area.height - 1, kText), 0);
        e.caretVisible = true;
        draw(e);
        int count = 0;
        EXPECT_EQ(caretColumn(count), caretX);
    }
}

// The selection's band where its characters are seen: across the edge of a
// run, two bands; within one run, one. In an entry (on its top row, above
// the glyphs) and in a label (whose offsets count '&' markers as written).
TEST_F(RightToLeftEntry, ASelectionAcrossARunsEdgeIsTwoBands) {
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        std::string text;
        int from, to;  // bytes
        Cells cells;   // the bands, in cells from the text's left end
    } cases[] = {
        {mixed, 1, 5, {{1, 3}, {7, 8}}},               // b, space | alef
        {mixed, 3, 7, {{6, 8}}},                       // alef, bet
        {mixed, 5, 9, {{3, 4}, {5, 7}}},               // bet, space | 1
        {alef + bet + " cd", 2, 6, {{0, 1}, {2, 4}}},  // bet, space | c
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.from << ".." << c.to);
        fillCanvas(canvas, 0x646464);
        Entry e = make();
        setText(e, c.text);
        e.anchor = c.from;
        e.caret = c.to;
        draw(e);
        EXPECT_EQ(runsOf(whole(), kTop + 4, kLeft + 1, kLeft + 200, kSelection),
                  columns(kOrigin, c.cells));
    }

    struct LabelCase {
        std::string written;
        int from, to;
        Cells cells;
    } labelCases[] = {
        {mixed, 1, 5, {{1, 3}, {7, 8}}},
        // Shown "a&b אב", seen "a&b בא": written bytes 3..7 are b, space, alef.
        {"a&&b " + alef + bet, 3, 7, {{2, 4}, {5, 6}}},
    };
    for (const LabelCase& c : labelCases) {
        SCOPED_TRACE(c.written);
        fillCanvas(canvas, 0x646464);
        Label label = makeLabel(canvas.display, canvas.screen, canvas.pixmap, canvas.gc, &window,
                                kLeft, 50, 300, 40);
        label.base.text = c.written;
        label.selectable = true;
        label.selectionStart = c.from;
        label.selectionEnd = c.to;
        label.valign = 0;
        draw(label);
        EXPECT_EQ(runsOf(whole(), 51, kLeft, 320, kLabelSelection), columns(kLeft + 2, c.cells));
    }
}

// Texts whose characters do not map one to one onto what is seen: marks in
// a right-to-left run, lam-alef (one glyph for two letters), brackets
// mirrored, an emoji and a flag inside Hebrew, a control and a bad byte, a
// lone mark first. At 1 and 2 the spans' line is the label's glyph for
// glyph, every character lies on it and every caret falls on it; the
// advances of all the characters make its width, but where a mark that
// stands alone in logical order is seen on the letter beside it: then the
// two share that letter's place.
TEST_F(RightToLeftEntry, EveryCharacterLiesOnTheLine) {
    struct Case {
        std::string text;
        int shared;  // cells two characters share
    } cases[] = {
        {shalom + "\xd6\xb8" + alef + "\xd6\xb7 x", 0},                          // qamats, patah
        {"\xd9\x84\xd8\xa7 " + salam, 0},                                        // lam-alef
        {"(" + alef + "[" + bet + "]) 1", 0},                                    // mirrored
        {alef + " \xf0\x9f\x98\x80\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa " + bet, 0},  // emoji, flag
        {alef + "\t" + bet + "\xff" + gimel, 0},  // a control, a bad byte
        {"\xcc\x81" + alef + bet, 1},             // a mark first, seen on alef
    };
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        StyleList styles;
        ASSERT_TRUE(windowStyle(scale, styles));
        const XFontStruct* font = styles.styles[0].font;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.text));
            TextLine label, line;
            LineSpans spans;
            layoutLine(font, c.text, label);
            layoutSpans(font, c.text, line, spans);
            ASSERT_EQ(line.glyphs.size(), label.glyphs.size());
            for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
                EXPECT_EQ(line.glyphs[i].index, label.glyphs[i].index) << i;
                EXPECT_EQ(line.glyphs[i].x, label.glyphs[i].x) << i;
            }
            EXPECT_EQ(spans.width, label.width);
            int advances = 0, widest = 0;
            std::size_t next = 0;
            for (const CharacterSpan& s : spans.characters) {
                EXPECT_EQ(s.from, next) << "the characters follow one another";
                next = s.to;
                EXPECT_GE(s.left, 0);
                EXPECT_LE(s.left, s.right);
                EXPECT_LE(s.right, spans.width);
                advances += s.right - s.left;
                widest = std::max(widest, s.right - s.left);
                const int x = caretX(spans, s.to);
                EXPECT_GE(x, 0);
                EXPECT_LE(x, spans.width);
            }
            EXPECT_EQ(next, c.text.size());
            EXPECT_EQ(advances, spans.width + c.shared * widest);
        }
    }
}

// ---- "Filter:" ------------------------------------------------------------------

namespace {

// graytop's window on a connection of its own, its "Filter:" entry shown.
class FilterRightToLeft : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        ASSERT_TRUE(showAppWindow(display));
        pump();
        // The keys go where the pointer is when no window manager gives them.
        int x = 100, y = 20;
        windowToRoot(display, x, y, x, y);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XSetInputFocus(display, main_window().window, RevertToParent, CurrentTime);
        int least = 0;
        XDisplayKeycodes(display, &least, &spare);
        XSync(display, False);
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }

    void pump() { pumpAppEvents(display, wmDelete); }

    void tap(KeyCode code) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        pump();
    }
    void key(KeySym keysym, KeySym modifier = NoSymbol) {
        if (modifier != NoSymbol)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
        tap(XKeysymToKeycode(display, keysym));
        if (modifier != NoSymbol)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, CurrentTime);
        XSync(display, False);
        pump();
    }
    // Each character on the spare key, given its Unicode keysym first.
    void typeText(const std::string& text) {
        for (std::size_t at = 0; at < text.size();) {
            const Utf8Step step = decodeUtf8(text, at);
            at += step.length;
            KeySym syms[2] = {
                KeySym(step.codePoint < 0x80 ? step.codePoint : 0x1000000 + step.codePoint)};
            syms[1] = syms[0];
            XChangeKeyboardMapping(display, spare, 2, syms, 1);
            XSync(display, False);
            pump();
            tap(KeyCode(spare));
        }
    }
    // The text on the clipboard (xclip holds it), then Ctrl+V.
    void paste(const std::string& text) {
        const std::string file = makeScratchDir("graytop-rtl") + "/clip";
        writeFile(file, text);
        Child holder;
        ASSERT_TRUE(
            startChild({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-i", file},
                       displayEnvironment(), holder));
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        ASSERT_TRUE(waitUntil([&] { return XGetSelectionOwner(display, clipboard) != None; }, 5));
        key(XK_v, XK_Control_L);
        Entry& e = *main_window().filter_entry;
        EXPECT_TRUE(waitUntil(
            [&] {
                pump();
                return e.base.text.find(text) != std::string::npos;
            },
            5));
        kill(holder.pid, SIGTERM);
        waitChild(holder, 5);
    }

    Display* display = nullptr;
    Atom wmDelete = None;
    int spare = 0;
};

}  // namespace

// Typed key by key and pasted from the clipboard: the entry's text, once
// the focus has left it (no caret), is the label's picture of the same
// text over the empty entry's.
TEST_F(FilterRightToLeft, TypedAndPastedTextLooksAsALabelShowsIt) {
    struct Case {
        const char* name;
        std::string text;
        bool typed;
    } cases[] = {
        {"Hebrew typed", shalom, true},
        {"Arabic pasted", salam + " " + bayt, false},
        {"Latin, Hebrew and digits typed", mixed, true},
        {"Hebrew and digits pasted", shalom + " 2027 ok", false},
    };
    MainWindow& m = main_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key(XK_f, XK_Control_L);
        ASSERT_TRUE(filter_shown(m));
        ASSERT_TRUE(m.filter_entry->base.focused);
        key(XK_Tab);
        ASSERT_FALSE(m.filter_entry->base.focused);
        const Entry& e = *m.filter_entry;
        const Area area = textRows(e);
        const int origin = textOriginX(e);
        const Pixmap empty = XCreatePixmap(
            display, m.window, unsigned(area.x + area.width), unsigned(area.y + area.height),
            unsigned(DefaultDepth(display, DefaultScreen(display))));
        XGCValues values;
        values.graphics_exposures = False;
        const GC gc = XCreateGC(display, empty, GCGraphicsExposures, &values);
        XCopyArea(display, m.window, empty, gc, 0, 0, unsigned(area.x + area.width),
                  unsigned(area.y + area.height), 0, 0);
        key(XK_Tab, XK_Shift_L);
        ASSERT_TRUE(m.filter_entry->base.focused);
        if (c.typed)
            typeText(c.text);
        else
            paste(c.text);
        EXPECT_EQ(e.base.text, c.text);
        key(XK_Tab);
        ASSERT_FALSE(e.base.focused);
        ASSERT_EQ(e.scroll, 0);
        const Grab want = labelOver(display, empty, *e.base.styleList, e.base.styleName, c.text,
                                    origin, baselineOf(e), area);
        EXPECT_FALSE(want == read(display, empty, area)) << "no ink";
        const Grab got = read(display, m.window, area);
        EXPECT_TRUE(got == want) << pictureDifference(got, want);
        XFreeGC(display, gc);
        XFreePixmap(display, empty);
        key(XK_Tab, XK_Shift_L);
        key(XK_Escape);
        ASSERT_FALSE(filter_shown(m));
    }
}
