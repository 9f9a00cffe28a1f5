// Text entry against the private X server: editing keys and filters, pointer
// placement and drag selection, and what a draw leaves in the pixels.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "toolkit/font.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/theme.h"
#include "toolkit/widgets/entry.h"

namespace {

// 24-bit TrueColor pixels of the colours the fixture draws with.
constexpr unsigned long kBackdrop = 0x646464;   // pixmap cleared to (100,100,100)
// The checks compare whole pixel values, which works because the entry's core font paints solid
// ink: a pixel is either exactly one of these colours or it isn't counted.
constexpr unsigned long kWhite = 0xffffff;      // entry background
constexpr unsigned long kBorder = 0x3c3c3c;     // style border (60,60,60)
constexpr unsigned long kText = 0x141414;       // style text (20,20,20), also the caret
constexpr unsigned long kFocus = 0x3c78c8;      // (60,120,200)
constexpr unsigned long kSelection = 0xb4cdf5;  // (180,205,245)
// 0x96 is 150 and 0xeb is 235: the placeholder and disabled fill colours an entry gets when no
// theme is set. ThemedColoursAreTakenAtConstruction checks the same fallbacks as Rgb values.
constexpr unsigned long kPlaceholder = 0x969696;
constexpr unsigned long kDisabledFill = 0xebebeb;
constexpr unsigned long kDisabledText = 0x8c8c8c;

// Twice the usual entry's width, so that a glyph drawn past the entry's right edge at x 220 lands
// on the pixmap, where the clipping tests can count it.
constexpr int kWidth = 400;
constexpr int kHeight = 100;

// The entry of most tests: 200 x 30 at (20, 20). With the 7-pixel fixed font
// and the flat inset of 8, boundary i is at x = 28 + 7i and the text area is
// 184 pixels wide; the baseline is at y = 39 and glyphs start at y = 28.
constexpr int kLeft = 20;
constexpr int kTop = 20;

// GoogleTest builds a new fixture for each test, so the canvas and its styles are never shared.
// The rounded look and the theme are globals, though, and TearDown puts those back.
class EntryTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, so closeCanvas also runs on a
    // canvas that openCanvas could not set up.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(openCanvas(canvas, kWidth, kHeight, error)) << error;
        clear();
    }

    // The resets stand here rather than at the end of the tests that change the globals, because a
    // failed ASSERT leaves a test body early and would carry a rounded look or a theme into the
    // next test. Environment variables are not covered: a test that sets one must unset it itself.
    void TearDown() override {
        closeCanvas(canvas);
        roundedLook().enabled = false;
        toolkit_theme = nullptr;
    }

    void clear() { fillCanvas(canvas, kBackdrop); }

    // The entry is handed the address of the fixture's style list, so it must not outlive the
    // test. It takes its colours during this call, which means a theme has to be set before make,
    // not before draw.
    Entry make(int x = kLeft, int y = kTop, int w = 200, int h = 30) {
        return makeEntry(canvas.display, canvas.screen, canvas.pixmap, canvas.gc, &canvas.styles,
                         x, y, w, h);
    }

    // XSync returns once the server has handled the requests sent so far, so the picture holds
    // everything drawn up to this point. Call it again after each draw.
    Grab shot() {
        XSync(canvas.display, False);
        return grabPixels(canvas.display, canvas.pixmap, 0, 0, kWidth, kHeight);
    }

    TestCanvas canvas;
};

// One key press as handleKey gets it: the keysym and the bytes the key produced. The two may
// disagree, and the table uses that, as with XK_Tab carrying "\tx".
struct Key {
    KeySym keysym;
    std::string typed;
};

// Without text, whatever the entry does can come from the keysym alone.
Key key(KeySym k) { return {k, ""}; }
// A key that produces text; its keysym is that of the first byte.
Key type(std::string s) { return {KeySym((unsigned char)s[0]), s}; }

// One row of the key table: the state before, the keys, and the state wanted after the last of
// them. Caret and anchor are byte offsets into the text, so after "a\xc3\xa9z" a caret of 3 stands
// before the z.
struct KeyCase {
    const char* name;
    const char* start;  // through setText
    int caret;          // -1: where setText left it
    // Given together with a caret it makes a selection, on either side: caret 4 with anchor 1 and
    // caret 1 with anchor 4 both select bytes 1 to 3.
    int anchor;         // -1: same as caret
    bool digitsOnly;
    // 0 leaves letters alone, 1 makes them upper case, 2 lower case.
    int caseMode;
    // In bytes, not characters; 0 means no limit.
    int maxLength;
    bool editable;
    std::vector<Key> keys;
    // Must be as long as the list of keys, since the test compares the whole string; a row without
    // keys has "".
    const char* consumed;  // 'y' or 'n' per key
    const char* text;
    int wantCaret;
    int wantAnchor;
    // In pixels, not bytes: 28 characters of 7 pixels are 196, which is 12 more than the 184-pixel
    // text area.
    int wantScroll;
    // A typed key that the length limit or the digit filter refuses still counts as one run, while
    // Backspace at the start or Delete at the end counts none. insertText differs: a paste of
    // which nothing is taken reports no change.
    int changes;  // onChanged runs
};

// 26 characters are 182 pixels and just fit the 184-pixel area; one more makes 189 and scrolls by
// 5. Both strings have to be defined above keyCases, because the table stores their c_str()
// pointers and globals of one source file are initialised in the order they are written.
const std::string x26(26, 'x');
const std::string x28(28, 'x');

// clang-format off
const KeyCase keyCases[] = {
    {"type at end", "10", -1, -1, false, 0, 0, true, {type("5")}, "y", "105", 3, 3, 0, 1},
    {"retype a number", "10", -1, -1, false, 0, 0, true,
     {key(XK_End), key(XK_BackSpace), key(XK_BackSpace), type("3")}, "yyyy", "3", 1, 1, 0, 3},
    {"home then delete", "10", -1, -1, false, 0, 0, true, {key(XK_Home), key(XK_Delete)}, "yy",
     "0", 0, 0, 0, 1},
    {"backspace at start", "10", 0, -1, false, 0, 0, true, {key(XK_BackSpace)}, "y", "10", 0,
     0, 0, 0},
    {"delete at end", "10", -1, -1, false, 0, 0, true, {key(XK_Delete)}, "y", "10", 2, 2, 0, 0},
    {"backspace mid", "12345", 3, -1, false, 0, 0, true, {key(XK_BackSpace)}, "y", "1245", 2,
     2, 0, 1},
    {"delete mid", "12345", 1, -1, false, 0, 0, true, {key(XK_Delete)}, "y", "1345", 1, 1, 0,
     1},
    {"typing replaces selection", "12345", 2, 5, false, 0, 0, true, {type("9")}, "y", "129", 3,
     3, 0, 1},
    {"backspace erases selection", "12345", 4, 1, false, 0, 0, true, {key(XK_BackSpace)}, "y",
     "15", 1, 1, 0, 1},
    {"delete erases selection", "12345", 1, 4, false, 0, 0, true, {key(XK_Delete)}, "y", "15",
     1, 1, 0, 1},
    {"left collapses to start", "12345", 4, 1, false, 0, 0, true, {key(XK_Left)}, "y", "12345",
     1, 1, 0, 0},
    {"right collapses to end", "12345", 1, 4, false, 0, 0, true, {key(XK_Right)}, "y", "12345",
     4, 4, 0, 0},
    {"left and right stop at the ends", "12", -1, -1, false, 0, 0, true,
     {key(XK_Right), key(XK_Left), key(XK_Left), key(XK_Left)}, "yyyy", "12", 0, 0, 0, 0},
    {"max length refuses", "123", -1, -1, false, 0, 3, true, {type("4")}, "y", "123", 3, 3, 0,
     1},
    {"max length cuts a long key text", "12", -1, -1, false, 0, 4, true, {type("345")}, "y",
     "1234", 4, 4, 0, 1},
    {"digits only refuses a letter", "12", -1, -1, true, 0, 0, true, {type("a")}, "y", "12", 2,
     2, 0, 1},
    {"digits only keeps digits of a key text", "", -1, -1, true, 0, 0, true, {type("4a2")}, "y",
     "42", 2, 2, 0, 1},
    {"upper case", "", -1, -1, false, 1, 0, true, {type("aB1")}, "y", "AB1", 3, 3, 0, 1},
    {"lower case", "", -1, -1, false, 2, 0, true, {type("aB1")}, "y", "ab1", 3, 3, 0, 1},
    {"control bytes inside a key text are skipped", "", -1, -1, false, 0, 0, true,
     {type("a\tb\x7f" "c")}, "y", "abc", 3, 3, 0, 1},
    {"key text starting with a control byte", "ab", -1, -1, false, 0, 0, true,
     {{XK_Tab, "\tx"}, {XK_Escape, "\x1b"}, {XK_F1, ""}}, "nnn", "ab", 2, 2, 0, 0},
    {"return and keypad enter", "ab", -1, -1, false, 0, 0, true,
     {key(XK_Return), key(XK_KP_Enter)}, "yy", "ab", 2, 2, 0, 0},
    {"read-only moves but does not edit", "ab", -1, -1, false, 0, 0, false,
     {key(XK_Home), key(XK_Right), key(XK_End), key(XK_Left), key(XK_Return),
      key(XK_BackSpace), key(XK_Delete), type("z")},
     "yyyyynnn", "ab", 1, 1, 0, 0},
    {"typing past the right edge scrolls", x26.c_str(), -1, -1, false, 0, 0, true,
     {type("x"), type("x")}, "yy", x28.c_str(), 28, 28, 12, 2},
    {"home scrolls back, end forward", x28.c_str(), -1, -1, false, 0, 0, true,
     {key(XK_Home), key(XK_End)}, "yy", x28.c_str(), 28, 28, 12, 0},
    {"home alone scrolls to 0", x28.c_str(), -1, -1, false, 0, 0, true, {key(XK_Home)}, "y",
     x28.c_str(), 0, 0, 0, 0},
    // UTF-8: every step is one character; offsets stay in bytes.
    {"left and right step over a character", "a\xc3\xa9z", 1, -1, false, 0, 0, true,
     {key(XK_Right), key(XK_Right), key(XK_Left)}, "yyy", "a\xc3\xa9z", 3, 3, 0, 0},
    {"left steps back over a two-byte character", "a\xc3\xa9z", 3, -1, false, 0, 0, true,
     {key(XK_Left)}, "y", "a\xc3\xa9z", 1, 1, 0, 0},
    {"backspace erases a whole character", "caf\xc3\xa9", -1, -1, false, 0, 0, true,
     {key(XK_BackSpace)}, "y", "caf", 3, 3, 0, 1},
    {"delete erases a whole character", "\xe2\x82\xac" "1", 0, -1, false, 0, 0, true,
     {key(XK_Delete)}, "y", "1", 0, 0, 0, 1},
    {"an invalid byte is a character of its own", "\xc3\xc3\xa9", -1, -1, false, 0, 0, true,
     {key(XK_Left), key(XK_BackSpace)}, "yy", "\xc3\xa9", 0, 0, 0, 1},
    {"max length counts bytes", "\xc3\xa9\xc3\xa9", -1, -1, false, 0, 5, true,
     {type("ab")}, "y", "\xc3\xa9\xc3\xa9" "a", 5, 5, 0, 1},
    // A letter with its marks is one character: one step, one erase, one cut.
    {"left and right step over a letter with its mark", "ae\xcc\x81z", 1, -1, false, 0, 0, true,
     {key(XK_Right), key(XK_Right), key(XK_Left)}, "yyy", "ae\xcc\x81z", 4, 4, 0, 0},
    {"backspace erases a letter with its marks", "cafe\xcc\x81\xcc\xa3", -1, -1, false, 0, 0,
     true, {key(XK_BackSpace)}, "y", "caf", 3, 3, 0, 1},
    {"delete erases a letter with its mark", "e\xcc\x81" "1", 0, -1, false, 0, 0, true,
     {key(XK_Delete)}, "y", "1", 0, 0, 0, 1},
    {"a cut never leaves a mark without its letter", "abe\xcc\x81", -1, -1, false, 0, 4, true,
     {}, "", "ab", 2, 2, 0, 0},
    // Typed text beyond ASCII: whole characters, within the limits and filters.
    {"a typed character beyond ASCII", "ab", -1, -1, false, 0, 0, true, {type("\xc3\xbc")}, "y",
     "ab\xc3\xbc", 4, 4, 0, 1},
    {"a key text of several characters", "", -1, -1, false, 0, 0, true,
     {type("\xc3\xbc\xc3\xa9\xce\xa9")}, "y", "\xc3\xbc\xc3\xa9\xce\xa9", 6, 6, 0, 1},
    {"typed between two characters", "a\xc3\xa9z", 3, -1, false, 0, 0, true,
     {type("\xe2\x82\xac"), key(XK_Left)}, "yy", "a\xc3\xa9\xe2\x82\xacz", 3, 3, 0, 1},
    {"digits only refuses characters beyond ASCII", "1", -1, -1, true, 0, 0, true,
     {type("\xc3\xbc" "2\xce\xa9")}, "y", "12", 2, 2, 0, 1},
    {"digits only refuses a digit with a mark", "1", -1, -1, true, 0, 0, true,
     {type("2\xcc\x84" "3")}, "y", "13", 2, 2, 0, 1},
    {"max length takes no part of a character", "ab", -1, -1, false, 0, 3, true,
     {type("\xc3\xa9")}, "y", "ab", 2, 2, 0, 1},
    {"max length takes the characters that fit", "", -1, -1, false, 0, 5, true,
     {type("\xc3\xbc\xc3\xa9\xce\xa9")}, "y", "\xc3\xbc\xc3\xa9", 4, 4, 0, 1},
    {"C1 controls and invalid bytes inside a key text are skipped", "", -1, -1, false, 0, 0,
     true, {type("a\xc2\x85" "b\xff" "c\xc3")}, "y", "abc", 3, 3, 0, 1},
    {"key text starting with an invalid byte or a C1 control", "ab", -1, -1, false, 0, 0, true,
     {{0xfc, "\xfc"}, {XK_x, "\xc2\x85x"}}, "nn", "ab", 2, 2, 0, 0},
    {"case modes leave characters beyond ASCII", "", -1, -1, false, 1, 0, true,
     {type("a\xc3\xbc")}, "y", "A\xc3\xbc", 3, 3, 0, 1},
    // A cut sequence and its lost last byte, apart: the erase between them
    // makes one character, and the caret goes before it, not into it.
    {"backspace that joins a character", "\xe6\x97" "x" "\xa5", 3, -1, false, 0, 0, true,
     {key(XK_BackSpace)}, "y", "\xe6\x97\xa5", 0, 0, 0, 1},
    {"delete that joins a character", "\xe6\x97" "x" "\xa5", 2, -1, false, 0, 0, true,
     {key(XK_Delete)}, "y", "\xe6\x97\xa5", 0, 0, 0, 1},
};
// clang-format on

}  // namespace

// Runs every row on a new entry, so no row depends on the one before. For "retype a number", End
// changes nothing, two Backspaces turn "10" into "1" and then "", and the 3 makes "3": four keys
// consumed, three changes.
TEST_F(EntryTest, KeySequences) {
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        Entry e = make();
        // The filters are set before setText so that they apply to the start text as well. The row
        // without keys relies on this: its 5 bytes are cut to "ab" by setText alone, since a limit
        // of 4 falls inside the mark of the last letter.
        e.digitsOnly = c.digitsOnly;
        e.caseMode = c.caseMode;
        e.maxLength = c.maxLength;
        e.editable = c.editable;
        setText(e, c.start);
        // Moving both together leaves no selection; the next line then pulls the anchor away where
        // a row asks for one. Writing the fields directly does not scroll, so the scroll is still
        // the one setText chose until a key is handled.
        if (c.caret >= 0) e.caret = e.anchor = c.caret;
        if (c.anchor >= 0) e.anchor = c.anchor;
        e.base.focused = true;
        int changes = 0;
        // Attached after setText, so the count covers the keys and nothing else.
        e.onChanged = [&] { ++changes; };
        std::string consumed;
        // handleKey's answer is kept for each key, so a mismatch shows which key of the sequence
        // was wrongly taken or refused.
        for (const Key& k : c.keys) consumed += handleKey(e, k.keysym, k.typed) ? 'y' : 'n';
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(e.base.text, c.text);
        EXPECT_EQ(e.caret, c.wantCaret);
        EXPECT_EQ(e.anchor, c.wantAnchor);
        EXPECT_EQ(e.scroll, c.wantScroll);
        EXPECT_EQ(changes, c.changes);
    }
}

// Goes through the refusals first, then the accepted keys, on a single entry, so the final counts
// also prove that the refused keys left no trace.
TEST_F(EntryTest, KeysNeedFocusAndSensitivityAndActivateRunsOnReturn) {
    Entry e = make();
    setText(e, "10");
    int activations = 0;
    e.onActivate = [&] { ++activations; };
    // A new entry has no focus. If this Return got through, the activation count at the end would
    // be 3.
    EXPECT_FALSE(handleKey(e, XK_Return, "\r"));
    EXPECT_FALSE(handleKey(e, XK_5, "5"));
    e.base.focused = true;
    e.base.sensitive = false;
    // Turned off by hand so that the next checks can tell a refused key, which leaves the caret
    // hidden, from an accepted one, which shows it again.
    e.caretVisible = false;
    EXPECT_FALSE(handleKey(e, XK_5, "5"));
    EXPECT_FALSE(e.caretVisible);
    e.base.sensitive = true;
    // The "\r" that comes with Return is not inserted: the keysym decides first, and the text is
    // still "10" at the end.
    EXPECT_TRUE(handleKey(e, XK_Return, "\r"));
    EXPECT_TRUE(handleKey(e, XK_KP_Enter, "\r"));
    EXPECT_TRUE(e.caretVisible);
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(e.base.text, "10");
}

TEST_F(EntryTest, ConstructorDefaultsAndSetTextFilters) {
    Entry e = make();
    EXPECT_EQ(e.base.className, "GtkEntry");
    EXPECT_EQ(e.base.text, "Sample text");
    // "Sample text" has 11 bytes, so caret and anchor both start at its end with nothing selected.
    EXPECT_EQ(e.caret, 11);
    EXPECT_EQ(e.anchor, 11);
    EXPECT_EQ(e.placeholder, "Type here...");
    // Right and bottom are position plus size: 20 + 200 and 20 + 30.
    EXPECT_EQ(e.base.right, 220);
    EXPECT_EQ(e.base.bottom, 50);
    EXPECT_EQ(e.backgroundColor, (Rgb{255, 255, 255}));
    EXPECT_EQ(e.focusColor, (Rgb{60, 120, 200}));

    // A null out means that the input is expected back unchanged. The row "x9y8z7" with limit 2
    // fixes the order of the steps: filtering first gives "987", cut to "98", whereas cutting
    // first would leave "x9" and then just "9".
    struct Case {
        bool digitsOnly;
        int caseMode;
        int maxLength;
        const char* in;
        const char* out;
        int scroll;
    } cases[] = {
        {true, 0, 0, "a1b2c3", "123", 0},
        {false, 1, 0, "abc-Z", "ABC-Z", 0},
        {false, 2, 0, "AbC-z", "abc-z", 0},
        {false, 0, 3, "12345", "123", 0},
        {true, 1, 2, "x9y8z7", "98", 0},
        {false, 0, 0, "a\tb", "a\tb", 0},  // setText lets control bytes through
        {false, 0, 0, "0123456789012345678901234567890123456789", nullptr, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Entry f = make();
        f.digitsOnly = c.digitsOnly;
        f.caseMode = c.caseMode;
        f.maxLength = c.maxLength;
        int changes = 0;
        f.onChanged = [&] { ++changes; };
        // A stale value, so that a wanted scroll of 0 shows setText working the scroll out anew
        // rather than leaving it alone.
        f.scroll = 50;
        setText(f, c.in);
        std::string want = c.out ? c.out : c.in;
        EXPECT_EQ(f.base.text, want);
        EXPECT_EQ(f.caret, int(want.size()));
        EXPECT_EQ(f.anchor, int(want.size()));
        EXPECT_EQ(f.scroll, c.scroll);  // 40 bytes are 280 px in a 184 px area
        // setText does not run onChanged, so a program may fill the entry, even from within that
        // callback, without being told of its own change.
        EXPECT_EQ(changes, 0);
    }
}

// Gives each theme slot its own colour, so that a field filled from the wrong slot is noticed.
TEST_F(EntryTest, ThemedColoursAreTakenAtConstruction) {
    Theme theme{"t", "T", "test", 1, {}};
    theme.colors[slotBackground] = {1, 2, 3};
    theme.colors[slotForeground] = {4, 5, 6};
    theme.colors[slotSurface] = {7, 8, 9};
    theme.colors[slotAccent] = {10, 11, 12};
    theme.colors[slotSelection] = {13, 14, 15};
    theme.colors[slotMuted] = {16, 17, 18};
    toolkit_theme = &theme;
    Entry e = make();
    // Cleared before the colours are read: the entry must have copied them, not look them up
    // through the pointer. It also keeps the global from pointing at a local variable for the rest
    // of the test.
    toolkit_theme = nullptr;
    EXPECT_EQ(e.backgroundColor, (Rgb{1, 2, 3}));
    EXPECT_EQ(e.disabledBackgroundColor, (Rgb{7, 8, 9}));
    EXPECT_EQ(e.focusColor, (Rgb{10, 11, 12}));
    EXPECT_EQ(e.selectionColor, (Rgb{13, 14, 15}));
    // Placeholder and disabled text share the muted slot, so both are expected to have the same
    // colour.
    EXPECT_EQ(e.placeholderColor, (Rgb{16, 17, 18}));
    EXPECT_EQ(e.disabledColor, (Rgb{16, 17, 18}));
    EXPECT_EQ(e.caretColor, (Rgb{4, 5, 6}));
    // Made after the theme went away: the fixed fallbacks.
    Entry plain = make();
    EXPECT_EQ(plain.disabledBackgroundColor, (Rgb{235, 235, 235}));
    EXPECT_EQ(plain.placeholderColor, (Rgb{150, 150, 150}));
    EXPECT_EQ(plain.caretColor, (Rgb{20, 20, 20}));
}

// Centred, the 149 spare pixels give 149 / 2 = 74 whole pixels and an origin of 102; to the right
// they give 28 + 149 = 177. An empty text stays at the left inset even when centred.
TEST_F(EntryTest, TextOriginFollowsAlignmentAndRoundedInset) {
    // "12345" is 35 px in the 184 px area: 149 px to spare.
    struct Case {
        // Values outside 0 to 2 are accepted too: below 0 acts as left, above 2 as right.
        int alignment;
        const char* text;
        int origin;
        // clang-format off
    } cases[] = {
        {0, "12345", 28}, {1, "12345", 102}, {2, "12345", 177}, {7, "12345", 177},
        {-1, "12345", 28}, {1, "", 28},
        {2, "01234567890123456789012345678", 28},  // wider than the area: no shift
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        Entry e = make();
        e.alignment = c.alignment;
        setText(e, c.text);
        // The origin leaves the scroll out. The 29-byte text is 203 pixels wide, so setText
        // scrolls it, yet the origin stays 28.
        EXPECT_EQ(textOriginX(e), c.origin);
    }

    Entry e = make();
    EXPECT_EQ(entryTextInset(e), 8);
    roundedLook().enabled = true;
    // The variable can overrule the look that was just enabled, so a value inherited from the
    // shell running the tests must go first.
    unsetenv("VELLUMTK_ROUNDED");
    EXPECT_EQ(entryTextInset(e), 14);
    EXPECT_EQ(textOriginX(e), kLeft + 14);
    // 200 less an inset of 14 on both sides.
    EXPECT_EQ(textAreaWidth(e), 172);
    // The same entry answers differently at once: the inset is worked out on each call, not stored
    // when the entry is made.
    setenv("VELLUMTK_ROUNDED", "off", 1);
    EXPECT_EQ(entryTextInset(e), 8);
    // TearDown does not restore the environment, and a leftover "off" would undo the rounded look
    // for later tests.
    unsetenv("VELLUMTK_ROUNDED");
}

// The halfway point between the first two boundaries is 31.5, so x 31 goes to 0 and 32 to 1; the
// next is 38.5. A press left of the text gives the first boundary, and one far to the right of it,
// at 219, the last.
TEST_F(EntryTest, PressPlacesCaretAtNearestBoundary) {
    // Boundaries of "12345" at 28, 35, 42, 49, 56, 63.
    struct Case {
        int x;
        int caret;
    } cases[] = {
        {21, 0}, {28, 0}, {31, 0}, {32, 1}, {38, 1}, {39, 2}, {62, 5}, {219, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Entry e = make();
        setText(e, "12345");
        // Starts with the caret elsewhere, so a press that moved nothing would fail the rows that
        // want 0, 1 or 5.
        e.caret = e.anchor = 2;
        e.caretVisible = false;
        EXPECT_TRUE(handlePress(e, c.x, kTop + 15, 1));
        EXPECT_EQ(e.caret, c.caret);
        // The anchor follows the caret, so a plain press drops an earlier selection and becomes
        // the start of a possible drag.
        EXPECT_EQ(e.anchor, c.caret);
        EXPECT_TRUE(e.base.focused);
        EXPECT_TRUE(e.dragging);
        EXPECT_TRUE(e.caretVisible);
    }
}

// Each press breaks one condition and meets the rest: left of the box, one row below it, button 3,
// insensitive, hidden. The sensitive flag is put back before the visible one is cleared, so that
// the last refusal is due to visibility alone.
TEST_F(EntryTest, PressesThatAreRefused) {
    Entry e = make();
    setText(e, "12345");
    EXPECT_FALSE(handlePress(e, kLeft - 1, kTop + 15, 1));
    EXPECT_FALSE(handlePress(e, kLeft + 50, kTop + 31, 1));
    EXPECT_FALSE(handlePress(e, kLeft + 50, kTop + 15, 3));
    e.base.sensitive = false;
    EXPECT_FALSE(handlePress(e, kLeft + 50, kTop + 15, 1));
    e.base.sensitive = true;
    e.base.visible = false;
    EXPECT_FALSE(handlePress(e, kLeft + 50, kTop + 15, 1));
    // Checked after all five refusals: none of them may take the focus, start a drag or move the
    // caret from where setText left it.
    EXPECT_FALSE(e.base.focused);
    EXPECT_FALSE(e.dragging);
    EXPECT_EQ(e.caret, 5);
    // The edges themselves belong to the entry.
    e.base.visible = true;
    EXPECT_TRUE(handlePress(e, 220, 50, 1));
}

// The 7-pixel font cannot produce a tie, since its halfway points fall between two pixels. An
// empty style list leaves the entry without a font, and the 8-pixel fallback width puts them on
// whole pixels.
TEST_F(EntryTest, TieBetweenBoundariesKeepsTheEarlierOne) {
    // Without any style the text measures 8 px a byte, so x = 32 lies exactly
    // halfway between boundaries 0 (28) and 1 (36).
    StyleList empty;
    empty.display = canvas.display;
    empty.window = canvas.pixmap;
    empty.screen = canvas.screen;
    empty.gc = canvas.gc;
    Entry e = makeEntry(canvas.display, canvas.screen, canvas.pixmap, canvas.gc, &empty, kLeft,
                        kTop, 200, 30);
    setText(e, "12345");
    EXPECT_EQ(prefixWidth(e, 5), 40);
    EXPECT_EQ(boundaryAt(e, 32), 0);
    EXPECT_EQ(boundaryAt(e, 33), 1);
    // Another tie: 40 lies 4 pixels from both 36 and 44, and the earlier boundary wins again.
    EXPECT_EQ(boundaryAt(e, 40), 1);
    EXPECT_EQ(boundaryAt(e, 44), 2);
}

// A press has to add the scroll to the window position before it looks for a boundary; without
// that, x 28 would give boundary 0 here.
TEST_F(EntryTest, PressHonoursScrollAndSelectAll) {
    Entry e = make();
    setText(e, "0123456789012345678901234567890123456789");  // scroll 96
    ASSERT_EQ(e.scroll, 96);
    // Window x 28 shows boundary 96 / 7 ~ 13.7: the nearest is 14 (98 px).
    EXPECT_TRUE(handlePress(e, 28, kTop + 10, 1));
    EXPECT_EQ(e.caret, 14);
    // Boundary 14 lies 2 pixels inside the left edge of the visible part, so there is no need to
    // scroll.
    EXPECT_EQ(e.scroll, 96);

    Entry all = make();
    all.selectAllOnClick = true;
    setText(all, "12345");
    EXPECT_TRUE(handlePress(all, 35, kTop + 10, 1));
    // x 35 is boundary 1, but with selectAllOnClick the press position is ignored: the anchor goes
    // to the start and the caret to the end.
    EXPECT_EQ(all.anchor, 0);
    EXPECT_EQ(all.caret, 5);
}

// The press at 63 fixes the anchor at 5 and each motion moves the caret alone: 50 is nearest to
// boundary 3 and 42 is boundary 2. Typing then replaces bytes 2 to 4, so "12345" becomes "129".
TEST_F(EntryTest, DragSelectsFromThePressThenTypingReplaces) {
    Entry e = make();
    setText(e, "12345");
    EXPECT_FALSE(handleMotion(e, 42));  // no press yet
    ASSERT_TRUE(handlePress(e, 63, kTop + 15, 1));
    EXPECT_TRUE(handleMotion(e, 50));
    EXPECT_TRUE(handleMotion(e, 42));
    EXPECT_EQ(e.anchor, 5);
    EXPECT_EQ(e.caret, 2);
    e.dragging = false;  // the release of button 1 that ends the drag
    // With the drag over, a motion is refused and the selection stays as it was, ready for the key
    // below.
    EXPECT_FALSE(handleMotion(e, 21));
    EXPECT_EQ(e.caret, 2);
    EXPECT_TRUE(handleKey(e, XK_9, "9"));
    EXPECT_EQ(e.base.text, "129");
    EXPECT_EQ(e.caret, 3);
    EXPECT_EQ(e.anchor, 3);
}

// Draws the same entry twice, without and then with focus, and does not clear the pixmap in
// between: the second frame has to cover the first.
TEST_F(EntryTest, DrawsBoxFrameAndFocusFrame) {
    Entry e = make();
    setText(e, "");
    // With neither text nor placeholder, the caret is the one thing that could leave the text
    // colour inside the box.
    e.placeholder = "";
    draw(e);
    {
        Grab s = shot();
        EXPECT_EQ(s.at(kLeft + 100, kTop + 15), kWhite);
        EXPECT_EQ(s.at(kLeft, kTop + 15), kBorder);
        EXPECT_EQ(s.at(kLeft + 200, kTop + 15), kBorder);
        EXPECT_EQ(s.at(kLeft + 100, kTop), kBorder);
        EXPECT_EQ(s.at(kLeft - 2, kTop + 15), kBackdrop);
        // An empty, unfocused entry without a placeholder: box and frame only.
        EXPECT_EQ(s.count(kLeft + 7, kTop + 1, kLeft + 193, kTop + 29, kWhite), 187 * 29);
    }
    e.base.focused = true;
    draw(e);
    {
        Grab s = shot();
        EXPECT_EQ(s.at(kLeft, kTop + 15), kFocus);
        EXPECT_EQ(s.at(kLeft + 200, kTop + 15), kFocus);
        // The caret at the text origin, from top + 5 to bottom - 5. The focus
        // frame left the line width at 2, so the butt-capped line covers
        // columns 27..28 and rows 25..44.
        EXPECT_EQ(s.at(28, kTop + 5), kText);
        EXPECT_EQ(s.at(27, kTop + 24), kText);
        EXPECT_EQ(s.at(28, kTop + 4), kWhite);
        EXPECT_EQ(s.at(28, kTop + 25), kWhite);
        EXPECT_EQ(s.count(kLeft + 2, kTop + 2, kLeft + 198, kTop + 28, kText), 2 * 20);
    }
}

// The selection fills rows 24 to 45 and the caret rows 25 to 44, so row 24 shows the selection's
// edges without the caret over them.
TEST_F(EntryTest, DrawsSelectionAndCaretAtTheirBoundaries) {
    Entry e = make();
    setText(e, "12345");
    e.caret = 3;   // boundary x 49
    e.anchor = 1;  // boundary x 35
    e.base.focused = true;
    draw(e);
    {
        Grab s = shot();
        // On its top row, above the caret, the selection spans x 35..48.
        EXPECT_EQ(s.at(35, kTop + 4), kSelection);
        EXPECT_EQ(s.at(48, kTop + 4), kSelection);
        EXPECT_EQ(s.at(34, kTop + 4), kWhite);
        EXPECT_EQ(s.at(49, kTop + 4), kWhite);
        EXPECT_EQ(s.at(40, kTop + 4), kSelection);
        EXPECT_EQ(s.at(40, kTop + 3), kWhite);
        EXPECT_EQ(s.at(40, kTop + 25), kSelection);
        EXPECT_EQ(s.at(40, kTop + 26), kWhite);
        // The caret line (width 2 after the focus frame) ends at x 49.
        EXPECT_EQ(s.at(49, 26), kText);
        EXPECT_EQ(s.at(50, 26), kWhite);
    }
    e.caret = 0;
    e.anchor = 0;
    // Drawn over the old picture on purpose: the box fill must wipe out the former selection and
    // caret.
    draw(e);
    {
        Grab s = shot();
        EXPECT_EQ(s.at(28, 26), kText);
        EXPECT_EQ(s.at(49, 26), kWhite);
        EXPECT_EQ(s.count(30, 21, 218, 27, kSelection), 0);
    }
}

// Heights 30 and 31 pin down the rounding: (30 + 11 - 2) / 2 is 19.5, cut to 19, which gives 39,
// and (31 + 11 - 2) / 2 is 20, which gives 40. The entry is left unfocused, since a caret in the
// text colour would widen the ink box.
TEST_F(EntryTest, TextAndPlaceholderSitOnTheBaseline) {
    // The ink box of what is drawn, against the font's bearings at the
    // origin 28 and the baseline top + trunc((height + 11 - 2) / 2).
    XFontStruct* font = canvas.styles.styles[0].font;
    struct Case {
        const char* text;
        const char* placeholder;
        int height;
        unsigned long colour;
        int baseline;
    } cases[] = {
        {"12", "", 30, kText, 39},
        {"12", "", 31, kText, 40},
        {"", "Type", 30, kPlaceholder, 39},
        {"", "Type", 31, kPlaceholder, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << c.placeholder << " " << c.height);
        clear();
        Entry e = make(kLeft, kTop, 200, c.height);
        setText(e, c.text);
        e.placeholder = c.placeholder;
        draw(e);
        Grab s = shot();
        // Starts as an inside-out box that any ink pixel shrinks to fit. If x1 is still -1
        // afterwards, nothing was drawn, and the ASSERT below stops before the bearings are
        // compared.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        for (int y = kTop + 1; y < kTop + c.height; ++y)
            for (int x = kLeft + 1; x < kLeft + 200; ++x)
                if (s.at(x, y) == c.colour) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        const std::string shown = *c.text ? c.text : c.placeholder;
        int dir = 0, asc = 0, desc = 0;
        XCharStruct ink{};
        XTextExtents(font, shown.data(), int(shown.size()), &dir, &asc, &desc, &ink);
        ASSERT_GE(x1, 0);
        EXPECT_EQ(x0, 28 + ink.lbearing);
        // rbearing and descent count to one past the last inked column and row, hence the - 1.
        // With no descent, as for "12", the last ink row is the one above the baseline.
        EXPECT_EQ(x1, 28 + ink.rbearing - 1);
        EXPECT_EQ(y0, c.baseline - ink.ascent);
        EXPECT_EQ(y1, c.baseline + ink.descent - 1);
    }
}

TEST_F(EntryTest, SelectionHiddenWhileUnfocusedOnlyWhenAsked) {
    struct Case {
        bool focused;
        bool hide;
        bool drawn;
    } cases[] = {{true, true, true}, {false, false, true}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.focused << c.hide);
        clear();
        Entry e = make();
        setText(e, "12345");
        // setText left the caret at 5, so this selects the whole text, x 28 to 62.
        e.anchor = 0;
        e.base.focused = c.focused;
        e.hideSelectionUnfocused = c.hide;
        draw(e);
        Grab s = shot();
        // Row 25 is above the glyphs and column 40 is well away from the caret at 63, so nothing
        // but the selection can colour this pixel.
        EXPECT_EQ(s.at(40, 25) == kSelection, c.drawn);
    }
}

// The entry is unfocused whenever it is drawn, so every pixel of the text colour is glyph ink and
// its place tells which byte was drawn.
TEST_F(EntryTest, LongTextScrollsAndBytesAreClippedAtTheEdges) {
    // 40 bytes, blank but for four M (at 12, 13, 38 and 39); byte i is drawn
    // at x = 28 + 7i - scroll while it reaches right of x 23 and starts left
    // of x 217.
    std::string text(40, ' ');
    text[12] = text[13] = text[38] = text[39] = 'M';
    Entry e = make();
    setText(e, text);
    ASSERT_EQ(e.scroll, 96);  // caret at the end: 280 - 184
    draw(e);
    {
        Grab s = shot();
        // Byte 12 would span x 16..22: it ends at left + 3 and is not drawn.
        EXPECT_EQ(s.count(0, 28, kLeft - 1, 40, kText), 0);
        EXPECT_GT(s.count(kLeft + 1, 28, 29, 40, kText), 0);  // byte 13 at 23
        // Byte 38 begins at 28 + 266 - 96 = 198 and byte 39 ends at 211, so two columns ranges, 30
        // to 197 and from 212 on, must be blank.
        EXPECT_GT(s.count(198, 28, 211, 40, kText), 0);       // bytes 38, 39
        EXPECT_EQ(s.count(30, 28, 197, 40, kText), 0);
        EXPECT_EQ(s.count(212, 28, kWidth - 1, 40, kText), 0);
    }
    struct Case {
        int scroll;
        int inkFrom, inkTo;      // where drawn Ms must leave ink
        int blankFrom, blankTo;  // where a wrongly drawn M would leave it
    } cases[] = {
        // Byte 13 at 19 starts left of left + 3 but reaches past it: drawn.
        // Byte 12 at 12 ends at 19: not drawn.
        {100, kLeft + 1, 25, 0, 18},
        // Byte 39 starts exactly at right - 3 (217): not drawn; byte 38 is.
        {84, 210, 216, 217, kWidth - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scroll);
        clear();
        // Set directly, since draw takes the scroll as it stands and does not bring the caret back
        // into view. That lets a row put a byte exactly on a clipping limit.
        e.scroll = c.scroll;
        draw(e);
        Grab s = shot();
        EXPECT_GT(s.count(c.inkFrom, 28, c.inkTo, 40, kText), 0);
        EXPECT_EQ(s.count(c.blankFrom, 28, c.blankTo, 40, kText), 0);
    }
    clear();
    // Home needs the focus to be taken. It is removed again before the draw, as the caret would
    // otherwise add text-coloured pixels at the left.
    e.base.focused = true;
    ASSERT_TRUE(handleKey(e, XK_Home, ""));
    e.base.focused = false;
    ASSERT_EQ(e.scroll, 0);
    draw(e);
    {
        Grab s = shot();
        // Unscrolled, bytes 12 and 13 sit at 112..125; 38 starts at 294, past
        // right - 3, so nothing is drawn right of them.
        EXPECT_GT(s.count(112, 28, 125, 40, kText), 0);
        EXPECT_EQ(s.count(kLeft + 1, 28, 111, 40, kText), 0);
        EXPECT_EQ(s.count(126, 28, kWidth - 1, 40, kText), 0);
    }
}

// Returns the 21 columns of three 7-pixel characters. Stars typed as plain text serve as the
// model, so the test does not depend on what the font's star looks like.
TEST_F(EntryTest, MaskedTextDrawsStarsInPlaceAndRevealShowsIt) {
    auto textPixels = [&](const std::string& text, bool masked, bool reveal) {
        clear();
        Entry e = make();
        setText(e, text);
        e.masked = masked;
        e.reveal = reveal;
        draw(e);
        Grab s = shot();
        std::vector<unsigned long> px;
        for (int y = 28; y <= 41; ++y)
            for (int x = 28; x < 49; ++x) px.push_back(s.at(x, y));
        return px;
    };
    std::vector<unsigned long> stars = textPixels("***", false, false);
    std::vector<unsigned long> letters = textPixels("abc", false, false);
    // A guard: if stars and letters looked alike, the two comparisons below would pass whatever
    // masked and reveal did.
    ASSERT_NE(stars, letters);
    EXPECT_EQ(textPixels("abc", true, false), stars);
    // reveal wins over masked, so one flag can show the text while the entry stays marked as
    // masked.
    EXPECT_EQ(textPixels("abc", true, true), letters);
}

TEST_F(EntryTest, UTF8TextDrawsOneLatin1GlyphPerCharacter) {
    // text drawn by the entry, then extra bytes drawn straight after it in
    // the font's own encoding.
    auto textPixels = [&](const std::string& text, const std::string& latin1 = "") {
        clear();
        Entry e = make();
        setText(e, text);
        e.caretVisible = false;
        draw(e);
        if (!latin1.empty()) {
            const Style style = lookupStyle(canvas.styles, "");
            XSetFont(canvas.display, canvas.gc, style.font->fid);
            XSetForeground(canvas.display, canvas.gc, style.textPixel);
            // Byte offset 100 lies past the end of the text, so prefixWidth gives the whole width:
            // after "caf" that is 21, and the extra glyph goes to x 49 on the entry's own
            // baseline.
            XDrawString(canvas.display, canvas.pixmap, canvas.gc, 28 + prefixWidth(e, 100), 39,
                        latin1.data(), int(latin1.size()));
        }
        Grab s = shot();
        std::vector<unsigned long> px;
        for (int y = 28; y <= 41; ++y)
            for (int x = 28; x < 63; ++x) px.push_back(s.at(x, y));
        return px;
    };
    // The glyph of U+00E9 is byte 0xE9 of the font; a character that no
    // font has (U+0378, unassigned) and an invalid byte are "?" each.
    EXPECT_EQ(textPixels("caf\xc3\xa9"), textPixels("caf", "\xe9"));
    // Makes sure that the match above is not just a plain e drawn in both pictures.
    EXPECT_NE(textPixels("caf\xc3\xa9"), textPixels("cafe"));
    EXPECT_EQ(textPixels("\xcd\xb8\xff!"), textPixels("?"
                                                      "?!"));

    Entry e = make();
    setText(e, "caf\xc3\xa9!");
    // Offsets count bytes, widths count characters: the accented letter fills bytes 3 and 4, so
    // offset 5 is four characters, or 28 pixels.
    EXPECT_EQ(prefixWidth(e, 5), 4 * 7);
    EXPECT_EQ(prefixWidth(e, 4), 3 * 7) << "an offset inside a character counts up to its start";
    EXPECT_EQ(prefixWidth(e, 6), 5 * 7);
    // The boundary after the fourth character is byte 5; byte 4, inside it, can never be a caret
    // position.
    EXPECT_EQ(boundaryAt(e, 28 + 4 * 7), 5);
    EXPECT_EQ(boundaryAt(e, 28 + 5 * 7), 6);
    e.maxLength = 4;
    setText(e, "caf\xc3\xa9");
    EXPECT_EQ(e.base.text, "caf") << "a cut never splits a character";
    // The limit must be lifted first, since the next text has 7 bytes: a letter with its mark in
    // bytes 0 to 2, a t at 3 and another marked letter in 4 to 6.
    e.maxLength = 0;
    setText(e, "e\xcc\x81te\xcc\x81");
    EXPECT_EQ(prefixWidth(e, 7), 3 * 7) << "a mark takes no width of its own";
    EXPECT_EQ(prefixWidth(e, 2), 0)
        << "an offset inside a letter's marks counts up to the letter";
    // One character width to the right the caret goes to byte 3, past the mark, and after the t to
    // byte 4.
    EXPECT_EQ(boundaryAt(e, 28 + 7), 3);
    EXPECT_EQ(boundaryAt(e, 28 + 2 * 7), 4);
}

TEST_F(EntryTest, PlaceholderAndInsensitiveColours) {
    Entry e = make();
    setText(e, "");
    e.placeholder = "Type here...";
    draw(e);
    {
        Grab s = shot();
        // A threshold rather than an exact count: it asks that some text is there in this colour,
        // without depending on the glyph shapes.
        EXPECT_GT(s.count(28, 28, 112, 41, kPlaceholder), 10);
        EXPECT_EQ(s.count(28, 28, 112, 41, kText), 0);
    }
    clear();
    setText(e, "12345");
    e.base.sensitive = false;
    e.base.focused = true;  // insensitive: no caret although focused
    draw(e);
    {
        Grab s = shot();
        EXPECT_EQ(s.at(kLeft + 100, kTop + 15), kDisabledFill);
        EXPECT_GT(s.count(28, 28, 62, 41, kDisabledText), 10);
        // Covers glyphs and caret at once: both would be in the text colour if the entry were
        // sensitive.
        EXPECT_EQ(s.count(kLeft + 2, kTop + 2, kLeft + 198, kTop + 28, kText), 0);
    }
    e.base.visible = false;
    clear();
    draw(e);
    Grab s = shot();
    // A hidden entry draws nothing at all, so all 40000 pixels keep the colour that clear gave
    // them.
    EXPECT_EQ(s.count(0, 0, kWidth - 1, kHeight - 1, kBackdrop), kWidth * kHeight);
}

// The point (20, 20) is inside the rectangle but outside the rounded corner, so it is refused;
// (28, 28), the centre of the corner's arc, is accepted.
TEST_F(EntryTest, RoundedModeInsetsTextAndCutsCornersOfTheHitArea) {
    roundedLook().enabled = true;
    unsetenv("VELLUMTK_ROUNDED");
    // 120 x 34: corner radius 8.
    Entry e = make(kLeft, kTop, 120, 34);
    setText(e, "12");
    EXPECT_FALSE(handlePress(e, kLeft, kTop, 1));
    EXPECT_TRUE(handlePress(e, kLeft + 8, kTop + 8, 1));
    EXPECT_EQ(e.caret, 0);  // x 28 is left of the first boundary at 34
    // With the inset of 14 the boundaries of "12" are at 34, 41 and 48, and x 48 is the last one.
    EXPECT_TRUE(handlePress(e, kLeft + 14 + 14, kTop + 17, 1));
    EXPECT_EQ(e.caret, 2);
    // The presses gave the entry the focus; without this the caret would be drawn in the colour
    // that is counted as ink below.
    e.base.focused = false;
    draw(e);
    Grab s = shot();
    // Text starts at x 34; the 1-pixel left bearing of the fixed font keeps
    // column 34 blank, so no ink lies left of it.
    EXPECT_EQ(s.count(kLeft + 4, kTop + 8, kLeft + 13, kTop + 26, kText), 0);
    EXPECT_GT(s.count(kLeft + 14, kTop + 8, kLeft + 27, kTop + 26, kText), 0);
}

// A paste goes in at the caret as typing would: over the selection, without
// control characters or what the filters refuse, whole characters within the
// length limit; a text with nothing to take changes nothing.
TEST_F(EntryTest, InsertedTextTakesTheFiltersAndTheLimit) {
    // A row starts from a text, caret and anchor, and pastes once. For "limit keeps whole
    // characters" there is room for 2 bytes: the c takes one, the next character needs two, and
    // the paste ends there with "abc".
    struct Case {
        const char* what;
        const char* start;
        int caret, anchor;  // -1: at the end
        bool digitsOnly, editable;
        int maxLength;
        const char* pasted;
        bool taken;
        const char* text;
        int wantCaret;
    } cases[] = {
        {"at the caret", "1020", 2, -1, false, true, 0, "ab", true, "10ab20", 4},
        {"over the selection", "12345", 1, 4, false, true, 0, "x", true, "1x5", 2},
        {"controls dropped", "", -1, -1, false, true, 0,
         "4\n2\t\x7f"
         "0",
         true, "420", 3},
        {"digits only", "7", -1, -1, true, true, 0, " 4 2x\n", true, "742", 3},
        {"no digit: nothing", "7", -1, -1, true, true, 0, "abc", false, "7", 1},
        {"a digit with a mark is no digit", "7", -1, -1, true, true, 0, "6\xcc\x84" "5", true,
         "75", 2},
        {"limit cuts the paste", "10", -1, -1, false, true, 5, "123456", true, "10123", 5},
        {"limit keeps whole characters", "ab", -1, -1, false, true, 4, "c\xc3\xa9\xc3\xa9", true,
         "abc", 3},
        {"selection makes room", "12345", 0, 5, false, true, 5, "98765", true, "98765", 5},
        {"full: nothing", "12345", -1, -1, false, true, 5, "6", false, "12345", 5},
        {"not editable", "10", -1, -1, false, false, 0, "5", false, "10", 2},
        {"UTF-8 whole", "", -1, -1, false, true, 0, "\xce\xa9mega", true, "\xce\xa9mega", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry e = make();
        e.maxLength = 0;
        // Set before the filters and the limit, the reverse of KeySequences: here they are to act
        // on the paste, not on the start text.
        setText(e, c.start);
        e.digitsOnly = c.digitsOnly;
        e.maxLength = c.maxLength;
        e.editable = c.editable;
        if (c.caret >= 0) e.caret = e.anchor = c.caret;
        // In "selection makes room" the entry is already full at 5 bytes. The paste fits because
        // the selected bytes are taken off before the limit is applied.
        if (c.anchor >= 0) e.anchor = c.anchor;
        int changes = 0;
        e.onChanged = [&] { ++changes; };
        // The entry was never given the focus: insertText does not ask for it, as handleKey does,
        // but it still refuses an entry that is not editable.
        EXPECT_EQ(insertText(e, c.pasted), c.taken);
        EXPECT_EQ(e.base.text, c.text);
        EXPECT_EQ(e.caret, c.wantCaret);
        EXPECT_EQ(e.anchor, c.wantCaret);
        // A paste counts as one change however many characters it brings, and as none when nothing
        // of it was taken.
        EXPECT_EQ(changes, c.taken ? 1 : 0);
    }
}
