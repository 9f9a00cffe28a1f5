// Button events and drawing, checked against the real X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "toolkit/font.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/theme.h"
#include "toolkit/widgets/button.h"

namespace {

// Goes only to the "square" style of the narrow-button test; the caption measurements use the font
// of the canvas's first style.
constexpr const char* kFont = "-misc-fixed-medium-r-normal--13-*";
// The canvas must hold the widest button drawn here, 20 + 160 = 180, and still leave background to
// its right.
constexpr int kCanvasW = 200;
constexpr int kCanvasH = 100;

// The button under test: 120 x 34 at (20, 20), so right 140 and bottom 54.
constexpr int kLeft = 20;
constexpr int kTop = 20;
constexpr int kW = 120;
// The far edges belong to the button, in drawing as in hit testing: the outline's right column is
// 20 + 120 = 140, and x = 141 is the first miss.
constexpr int kH = 34;

// Pixels are compared exactly with these colours. They all differ, so one pixel tells whether it
// is background, face, frame or caption.
const Rgb kWhite{255, 255, 255};
const Rgb kFill{225, 225, 225};
const Rgb kAlt{120, 120, 120};
const Rgb kBorder{60, 60, 60};
const Rgb kText{20, 20, 20};
// Belongs to no style: it has to equal the disabledColor that makeButton sets by itself.
const Rgb kDisabled{140, 140, 140};

// Gives each test its own canvas, a click counter and a pixel snapshot. Buttons keep working on
// the canvas's pixmap and styles, so they are used only while the canvas is open.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // On failure the assertion leaves SetUp and gtest skips the test body, so the font is read
        // only from a canvas that opened. TearDown runs in either case.
        ASSERT_TRUE(openCanvas(canvas, kCanvasW, kCanvasH, error)) << error;
        font = canvas.styles.styles[0].font;
        clear();
    }
    void TearDown() override {
        closeCanvas(canvas);
        // The rounded look is state shared by the whole process. Left on, it would make later
        // tests miss the corner pixels they expect to hit.
        roundedLook().enabled = false;
    }

    // Loops that draw several buttons on the one pixmap call this first, or the ink of the
    // previous caption would be counted with the next.
    void clear() { fillCanvas(canvas, WhitePixel(canvas.display, canvas.screen)); }

    // Leaves onClick empty, which the tests of defaults and of a missing callback rely on.
    Button buttonAt(int x, int y, int w, int h) {
        return makeButton(canvas.display, canvas.screen, canvas.pixmap, canvas.gc, &canvas.styles,
                          x, y, w, h);
    }
    Button button() {
        Button b = buttonAt(kLeft, kTop, kW, kH);
        // Captures the fixture and not the button, so the callback still counts correctly after
        // the button is returned by value.
        b.onClick = [this] { ++clicks; };
        return b;
    }

    // Copies the pixmap into image. at() reads that copy, so after a draw nothing new is seen
    // until this has run again.
    void readBack() {
        image = grabPixels(canvas.display, canvas.pixmap, 0, 0, kCanvasW, kCanvasH);
        ASSERT_TRUE(image.ok());
    }

    Rgb at(int x, int y) const { return image.rgb(x, y); }

    TestCanvas canvas;
    // Borrowed from the first style; TearDown does not free it separately.
    XFontStruct* font = nullptr;
    Grab image;
    int clicks = 0;
};

// --- events ------------------------------------------------------------------

enum class Op { press, release, key, hide, disable };

// One event or state change. handled is the return value expected from the handler, and is not
// compared for hide and disable, which call none.
struct Step {
    Op op;
    int x = 0, y = 0;
    // As wide as a KeySym, so keysyms pass through whole; button numbers are cast back to int when
    // the step runs.
    unsigned long code = 0;  // pointer button or keysym
    bool handled = false;
};

// Row 37 is the button's middle, 20 + 34 / 2. Both points share it, so only x decides between
// inside (60) and outside (180 > 140).
constexpr int kInX = 60, kInY = 37;
constexpr int kOutX = 180, kOutY = 37;

// The cast to unsigned is needed because brace initialization rejects an int variable narrowed to
// unsigned long.
Step press(int x, int y, int b, bool h) { return {Op::press, x, y, unsigned(b), h}; }
Step release(int x, int y, int b, bool h) { return {Op::release, x, y, unsigned(b), h}; }
Step key(KeySym k, bool h) { return {Op::key, 0, 0, k, h}; }
Step hide() { return {Op::hide}; }
Step disable() { return {Op::disable}; }

// Steps run in order on one button; pressed, focused and clicks are what must hold after the last
// of them.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    bool pressed;
    bool focused;
    int clicks;
};

// A press on the button arms and focuses it, and a button 1 release inside activates it. Return
// and space activate a focused button at once: one click plus both keys gives the 3 of "keys once
// focused".
TEST_F(ButtonTest, StateTable) {
    // clang-format off
    const Sequence table[] = {
        {"click inside",
         {press(kInX, kInY, 1, true), release(kInX, kInY, 1, true)}, false, true, 1},
        {"press on the far edges is inside",
         {press(140, 54, 1, true), release(20, 20, 1, true)}, false, true, 1},
        {"drag out and release outside",
         {press(kInX, kInY, 1, true), release(kOutX, kOutY, 1, true)}, false, true, 0},
        {"press just outside", {press(141, kInY, 1, false)}, false, false, 0},
        {"press with button 3", {press(kInX, kInY, 3, false)}, false, false, 0},
        {"release without a press", {release(kInX, kInY, 1, false)}, false, false, 0},
        {"release of another button keeps it armed",
         {press(kInX, kInY, 1, true), release(kInX, kInY, 3, false)}, true, true, 0},
        {"... and the later button 1 release activates",
         {press(kInX, kInY, 1, true), release(kInX, kInY, 2, false),
          release(kInX, kInY, 1, true)}, false, true, 1},
        {"second release after a click is not consumed",
         {press(kInX, kInY, 1, true), release(kInX, kInY, 1, true),
          release(kInX, kInY, 1, false)}, false, true, 1},
        {"keys before the first click", {key(XK_Return, false), key(XK_space, false)},
         false, false, 0},
        {"keys once focused",
         {press(kInX, kInY, 1, true), release(kInX, kInY, 1, true), key(XK_Return, true),
          key(XK_space, true), key(XK_KP_Enter, false), key(XK_a, false),
          key(XK_Escape, false)}, false, true, 3},
        {"Return while armed leaves it armed",
         {press(kInX, kInY, 1, true), key(XK_Return, true)}, true, true, 1},
        {"invisible: presses ignored", {hide(), press(kInX, kInY, 1, false)}, false, false,
         0},
        {"hidden while armed: release consumed without activation",
         {press(kInX, kInY, 1, true), hide(), release(kInX, kInY, 1, true)}, false, true, 0},
        {"insensitive: presses ignored", {disable(), press(kInX, kInY, 1, false)}, false,
         false, 0},
        {"insensitive: keys ignored though focused",
         {press(kInX, kInY, 1, true), release(kInX, kInY, 1, true), disable(),
          key(XK_Return, false), key(XK_space, false)}, false, true, 1},
        {"disabled while armed: the release still activates",
         {press(kInX, kInY, 1, true), disable(), release(kInX, kInY, 1, true)}, false, true,
         1},
        {"flat mode: the corner pixel hits", {press(20, 20, 1, true)}, true, true, 0},
    };
    // clang-format on
    for (const Sequence& seq : table) {
        // The fixture lives for the whole table, so without the reset the clicks of earlier rows
        // would add up.
        clicks = 0;
        Button b = button();
        int i = 0;
        for (const Step& s : seq.steps) {
            bool got = false;
            switch (s.op) {
                case Op::press: got = handlePress(b, s.x, s.y, int(s.code)); break;
                case Op::release: got = handleRelease(b, s.x, s.y, int(s.code)); break;
                case Op::key: got = handleKey(b, KeySym(s.code)); break;
                // Written straight into the field, so no handler gets a chance to disarm the
                // button. That is how the "while armed" rows reach their state.
                case Op::hide: b.base.visible = false; break;
                case Op::disable: b.base.sensitive = false; break;
            }
            if (s.op != Op::hide && s.op != Op::disable) {
                EXPECT_EQ(got, s.handled) << seq.name << ", step " << i;
            }
            ++i;
        }
        EXPECT_EQ(b.pressed, seq.pressed) << seq.name;
        EXPECT_EQ(b.base.focused, seq.focused) << seq.name;
        EXPECT_EQ(clicks, seq.clicks) << seq.name;
    }
}

TEST_F(ButtonTest, ActivationRecordsTheResponseAndRunsTheCallbackFirstHand) {
    Button b = button();
    b.responseId = 7;
    int seenResponse = 0;
    // Replaces the counting callback and refers to b itself, so b must stay in place until the
    // events are done.
    b.onClick = [&] {
        ++clicks;
        seenResponse = b.lastResponse;  // recorded before the callback runs
    };
    ASSERT_TRUE(handlePress(b, kInX, kInY, 1));
    ASSERT_TRUE(handleRelease(b, kInX, kInY, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b.responded);
    EXPECT_EQ(b.lastResponse, 7);
    EXPECT_EQ(seenResponse, 7);

    // Code 0 records nothing; an empty callback is fine.
    Button plain = buttonAt(kLeft, kTop, kW, kH);
    // With no callback and response code 0, the press must still arm and focus, and the release
    // and the space key must still be consumed.
    ASSERT_TRUE(handlePress(plain, kInX, kInY, 1));
    EXPECT_TRUE(handleRelease(plain, kInX, kInY, 1));
    EXPECT_TRUE(handleKey(plain, XK_space));
    EXPECT_FALSE(plain.responded);
    EXPECT_EQ(plain.lastResponse, 0);
    EXPECT_FALSE(plain.pressed);
    EXPECT_TRUE(plain.base.focused);
}

TEST_F(ButtonTest, RoundedModeMissesTheCornerPixel) {
    // The variable can override the setting below, so a value inherited from the shell must not
    // decide the result.
    unsetenv("VELLUMTK_ROUNDED");
    roundedLook().enabled = true;
    Button b = button();
    // r = 8: the corner is sqrt(128) away from the quarter circle's centre.
    EXPECT_FALSE(handlePress(b, 20, 20, 1));
    // A press that misses the curve must not take the focus either, just like one outside the box.
    EXPECT_FALSE(b.base.focused);
    EXPECT_FALSE(handlePress(b, 140, 54, 1));
    // (28, 28) is the centre of the corner's circle, 20 + 8 on both axes, so it is well inside.
    EXPECT_TRUE(handlePress(b, 28, 28, 1));
    // Releasing on the missed corner cancels the press.
    EXPECT_TRUE(handleRelease(b, 20, 20, 1));
    // The release was consumed because the button was armed, but the corner counts as outside, so
    // nothing is activated.
    EXPECT_EQ(clicks, 0);
    // "off" wins over enabled = true, and takes effect on a button that already exists: the corner
    // missed above is now hit.
    setenv("VELLUMTK_ROUNDED", "off", 1);
    EXPECT_TRUE(handlePress(b, 20, 20, 1));
    // TearDown resets only the look's flag, so the variable has to be removed here.
    unsetenv("VELLUMTK_ROUNDED");
}

TEST_F(ButtonTest, ConstructorDefaults) {
    Theme theme{"t", "T", "test theme", 0, {}};
    // A colour unlike the default, so a disabledColor taken from the theme would show up in the
    // last check.
    theme.colors[slotMuted] = Rgb{1, 2, 3};
    toolkit_theme = &theme;
    Button b = buttonAt(5, 6, 70, 80);
    // The theme is a local object. The global pointer is cleared right after construction so that
    // it never outlives it.
    toolkit_theme = nullptr;
    EXPECT_EQ(b.base.className, "GtkButton");
    EXPECT_EQ(b.base.text, "Button");
    EXPECT_EQ(b.base.right, 75);
    EXPECT_EQ(b.base.bottom, 86);
    EXPECT_FALSE(b.pressed);
    EXPECT_FALSE(b.defaultFrame);
    EXPECT_EQ(b.responseId, 0);
    EXPECT_FALSE(static_cast<bool>(b.onClick));
    // Not taken from the theme.
    EXPECT_TRUE(b.disabledColor == kDisabled);
}

// --- drawing -----------------------------------------------------------------

TEST_F(ButtonTest, FaceFramesAndCaptionColours) {
    // The four flags are copied to the button; face and caption are the colours expected to
    // result.
    struct Case {
        const char* name;
        bool pressed, sensitive, defaultFrame, focused;
        Rgb face, caption;
    };
    // Only pressed changes the face and only insensitive changes the caption. The two frames must
    // leave both colours alone.
    const Case cases[] = {
        {"normal", false, true, false, false, kFill, kText},
        {"pressed", true, true, false, true, kAlt, kText},
        {"insensitive", false, false, false, false, kFill, kDisabled},
        {"default frame", false, true, true, false, kFill, kText},
        {"focused", false, true, false, true, kFill, kText},
    };
    for (const Case& c : cases) {
        clear();
        Button b = button();
        b.base.text = "Refresh";
        b.pressed = c.pressed;
        b.base.sensitive = c.sensitive;
        b.defaultFrame = c.defaultFrame;
        b.base.focused = c.focused;
        draw(b);
        readBack();
        const int midY = kTop + kH / 2;
        // (30, 27) lies inside the frames and left of the caption, which starts at x = 55, so it
        // shows the bare face.
        EXPECT_TRUE(at(kLeft + 10, kTop + 7) == c.face) << c.name;
        EXPECT_TRUE(at(kLeft, midY) == kBorder) << c.name;  // outline
        EXPECT_TRUE(at(kLeft + kW, midY) == kBorder) << c.name;
        // The default frame is a second line one pixel inside the outline, at x = 21 and 139.
        // Without it the face shows there.
        EXPECT_TRUE(at(kLeft + 1, midY) == (c.defaultFrame ? kBorder : c.face)) << c.name;
        EXPECT_TRUE(at(kLeft + kW - 1, midY) == (c.defaultFrame ? kBorder : c.face)) << c.name;
        // The focus frame lies three pixels in: x = 23 on the left, y = 23 above and y = 51 below.
        EXPECT_TRUE(at(kLeft + 3, midY) == (c.focused ? kBorder : c.face)) << c.name;
        EXPECT_TRUE(at(kLeft + 60, kTop + 3) == (c.focused ? kBorder : c.face)) << c.name;
        EXPECT_TRUE(at(kLeft + 60, kTop + kH - 3) == (c.focused ? kBorder : c.face)) << c.name;
        EXPECT_TRUE(at(kLeft - 1, midY) == kWhite) << c.name;  // nothing outside
        // The caption: every pixel inside the frames that is not the face.
        int ink = 0, wrong = 0;
        // Starts at 5 and ends before the far edge minus 4, which keeps the outline and the frames
        // at 1 and 3 out of the count.
        for (int y = kTop + 5; y < kTop + kH - 4; ++y)
            for (int x = kLeft + 5; x < kLeft + kW - 4; ++x) {
                Rgb p = at(x, y);
                if (p == c.face) continue;
                ++ink;
                if (!(p == c.caption)) ++wrong;
            }
        // Without this, a button drawn with no caption would pass the colour check, having no
        // wrong pixels.
        EXPECT_GT(ink, 0) << c.name;
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST_F(ButtonTest, CaptionIsCentred) {
    // originX is the pen position and not the first inked column; the glyph's left bearing is
    // added when comparing.
    struct Row {
        const char* text;
        int width;
        const char* shown;
        int originX;  // where the shown string starts
    };
    const Row rows[] = {
        {"Refresh", 120, "Refresh", kLeft + 35},  // (120 - 49) / 2 rounded down
        {"OK", 120, "OK", kLeft + 53},            // (120 - 14) / 2
        {"Show example data", 160, "Show example data", kLeft + 20},  // (160 - 119) / 2
        // 119 pixels do not fit in 96: cut to 91 pixels, (100 - 91) / 2.
        {"Show example data", 100, "Show examp...", kLeft + 4},
    };
    // The expected positions assume this font with its 7-pixel characters: "Refresh" is 7 x 7 = 49
    // wide. With other metrics the rows mean nothing, so the test stops.
    ASSERT_EQ(font->ascent, 11);
    ASSERT_EQ(font->descent, 2);
    for (const Row& r : rows) {
        clear();
        Button b = buttonAt(kLeft, kTop, r.width, kH);
        b.base.text = r.text;
        draw(b);
        readBack();
        // The box starts inside out, so the first text pixel sets all four sides, and x1 stays -1
        // if there is none.
        int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
        for (int y = kTop + 1; y < kTop + kH; ++y)
            for (int x = kLeft + 1; x < kLeft + r.width; ++x)
                if (at(x, y) == kText) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        int dir = 0, asc = 0, desc = 0;
        XCharStruct ink{};
        // Measures the string expected on screen, which for the shortened row is "Show examp..."
        // and not the button's text.
        XTextExtents(font, r.shown, int(std::string(r.shown).size()), &dir, &asc, &desc, &ink);
        ASSERT_GE(x1, 0) << r.text;
        EXPECT_EQ(x0, r.originX + ink.lbearing) << r.text;
        // rbearing and descent point just past the last inked pixel, hence the - 1 here and for
        // y1.
        EXPECT_EQ(x1, r.originX + ink.rbearing - 1) << r.text;
        // Baseline at top + (34 + ascent - descent) / 2 = top + 21.
        EXPECT_EQ(y0, kTop + 21 - ink.ascent) << r.text;
        EXPECT_EQ(y1, kTop + 21 + ink.descent - 1) << r.text;
    }
}

TEST_F(ButtonTest, DefaultFrameOfANarrowButtonStaysInside) {
    // A button 1 pixel wide: the inner frame's width 1 - 2 is drawn as 0,
    // a single column at left + 1, rather than as a wrapped-around size.
    // Square corners: a rounded outline would reach past so narrow a box.
    addStyle(canvas.styles, "square", kFill, kAlt, kBorder, kText, 0, 1, kFont);
    Button b = buttonAt(kLeft, kTop, 1, kH);
    b.base.styleName = "square";
    // Replaces the default caption "Button", whose ink could otherwise fall outside the narrow
    // box.
    b.base.text = "";
    b.defaultFrame = true;
    draw(b);
    readBack();
    EXPECT_TRUE(at(kLeft + 1, kTop + 10) == kBorder);  // the button was drawn
    int outside = 0;
    // Starts at 22 because a width of 1 puts the outline on columns 20 and 21. An unsigned -1
    // would stretch the frame far to the right.
    for (int y = 0; y < kCanvasH; ++y)
        for (int x = kLeft + 2; x < kCanvasW; ++x) outside += !(at(x, y) == kWhite);
    EXPECT_EQ(outside, 0);
}

TEST_F(ButtonTest, InvisibleButtonSendsNothing) {
    Button b = button();
    b.base.visible = false;
    // Xlib numbers requests on the client side, so an unchanged next number proves that draw
    // issued none; no sync is needed.
    unsigned long before = NextRequest(canvas.display);
    draw(b);
    EXPECT_EQ(NextRequest(canvas.display), before);
    EXPECT_FALSE(handlePress(b, kInX, kInY, 1));
}

}  // namespace
