// The popup menu on the test server, driven by real input (XTest): keys,
// clicks, the grabs it takes and gives back, and what it draws.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <functional>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/settings.h"
#include "toolkit/widgets/menu.h"

namespace {

constexpr int kOpenX = 100;
constexpr int kOpenY = 100;

unsigned long packed(Rgb c) {
    return static_cast<unsigned long>(c.red) << 16 | static_cast<unsigned long>(c.green) << 8 |
           static_cast<unsigned long>(c.blue);
}

class MenuTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(openCanvas(canvas, 50, 50, error)) << error;
        display = canvas.display;
        menu = makeMenu(
            display, canvas.screen, &canvas.styles,
            {{"Details", 1}, {"End process", 2, false}, {"Kill process", 3}, {"Copy PID", 4}});
        // The choice comes with the time of the event that made it.
        menu.onChoose = [this](int id, Time time) {
            chosen.push_back(id);
            EXPECT_NE(time, CurrentTime);
            EXPECT_EQ(time, handling);
        };
        // Keep the pointer off the popup until a test moves it there.
        movePointer(DisplayWidth(display, canvas.screen) - 1,
                    DisplayHeight(display, canvas.screen) - 1);
    }
    void TearDown() override {
        closeMenu(menu);
        XSync(display, False);
        closeCanvas(canvas);
    }

    void movePointer(int x, int y) {
        XTestFakeMotionEvent(display, canvas.screen, x, y, CurrentTime);
        XSync(display, False);
    }
    void key(KeySym keysym) {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
    void click(int x, int y, unsigned button = 1) {
        movePointer(x, y);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
    }
    // Handles the menu's events until none come for a while; draws on redraw.
    void drain() {
        for (;;) {
            if (XPending(display) == 0) {
                pollfd entry{ConnectionNumber(display), POLLIN, 0};
                if (poll(&entry, 1, 100) <= 0 || XPending(display) == 0) return;
            }
            XEvent event;
            XNextEvent(display, &event);
            handling = event.type == KeyPress ? event.xkey.time
                       : event.type == ButtonPress || event.type == ButtonRelease
                           ? event.xbutton.time
                           : CurrentTime;
            if (handleMenuEvent(menu, event) == MenuEvent::redraw) draw(menu);
        }
    }
    void open(bool keyboard) {
        ASSERT_TRUE(openMenu(menu, kOpenX, kOpenY, CurrentTime, keyboard));
        XSync(display, False);
        drain();
    }
    // Root coordinates of the middle of item i.
    int itemX() const { return menu.left + menu.width / 2; }
    int itemY(int i) const {
        return menu.top + 1 + i * menuItemHeight(menu) + menuItemHeight(menu) / 2;
    }

    TestCanvas canvas;
    Display* display = nullptr;
    Menu menu;
    std::vector<int> chosen;
    Time handling = CurrentTime;  // of the event being handled
};

}  // namespace

// Up and Down skip the greyed item and go round the ends; Return chooses,
// Escape closes with no choice. Opened from the keyboard, the first item is
// highlighted; opened by the pointer, none is.
TEST_F(MenuTest, KeysMoveChooseAndClose) {
    struct Case {
        bool keyboard;
        std::vector<KeySym> keys;
        std::vector<int> chosen;
    };
    const Case cases[] = {
        {true, {XK_Return}, {1}},
        {true, {XK_Down, XK_Return}, {3}},  // past the greyed "End process"
        {true, {XK_Down, XK_Down, XK_Down, XK_Return}, {1}},
        {true, {XK_Up, XK_Return}, {4}},
        {true, {XK_Down, XK_Up, XK_Return}, {1}},
        {true, {XK_Escape}, {}},
        {false, {XK_Return}, {}},  // nothing highlighted yet: Return waits
        {false, {XK_Down, XK_Return}, {1}},
        {false, {XK_Up, XK_Return}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        chosen.clear();
        open(c.keyboard);
        for (const KeySym k : c.keys) key(k);
        drain();
        EXPECT_EQ(chosen, c.chosen);
        const bool shouldClose = !c.chosen.empty() || c.keys.back() == XK_Escape;
        EXPECT_EQ(menuOpen(menu), !shouldClose);
        closeMenu(menu);
    }
}

// An item that opens a further menu is chosen by Right as by Return, and
// says it was by a key; Right on another item does nothing. In a menu
// opened from such an item Left closes it and says it went back; Escape
// closes it without; in a menu of the first level Left does nothing.
TEST_F(MenuTest, RightOpensAFurtherMenuAndLeftGoesBack) {
    MenuItem further{"Send signal", 5};
    further.submenu = true;
    menu.items.push_back(further);
    struct Case {
        bool isSubmenu;
        std::vector<KeySym> keys;
        std::vector<int> chosen;
        bool open;
        bool wentBack;
    } cases[] = {
        {false, {XK_Up, XK_Right}, {5}, false, false},
        {false, {XK_Right}, {}, true, false},  // "Details" opens nothing
        {false, {XK_Left}, {}, true, false},
        {true, {XK_Left}, {}, false, true},
        {true, {XK_Escape}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        chosen.clear();
        menu.isSubmenu = c.isSubmenu;
        open(true);
        for (const KeySym k : c.keys) key(k);
        drain();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(menuOpen(menu), c.open);
        EXPECT_EQ(menu.wentBack, c.wentBack);
        if (!c.chosen.empty()) {
            EXPECT_TRUE(menu.chosenByKey);
            EXPECT_EQ(menu.chosenIndex, 4);
        }
        closeMenu(menu);
    }
}

// A click on an item chooses it; on the greyed item it does nothing; outside
// the menu it closes it. The right-click that opens the menu: released where
// it was pressed it chooses nothing; dragged onto an item, it chooses that.
TEST_F(MenuTest, ClicksChooseOrClose) {
    auto rightPressAndOpen = [&] {
        movePointer(kOpenX, kOpenY);
        XTestFakeButtonEvent(display, 3, True, CurrentTime);
        XSync(display, False);
        open(false);
    };
    rightPressAndOpen();
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    XSync(display, False);
    drain();
    EXPECT_TRUE(menuOpen(menu));

    click(itemX(), itemY(1));
    drain();
    EXPECT_TRUE(menuOpen(menu));
    EXPECT_TRUE(chosen.empty());

    click(itemX(), itemY(2));
    drain();
    EXPECT_FALSE(menuOpen(menu));
    EXPECT_EQ(chosen, std::vector<int>{3});

    chosen.clear();
    rightPressAndOpen();
    movePointer(itemX(), itemY(3));
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    XSync(display, False);
    drain();
    EXPECT_FALSE(menuOpen(menu));
    EXPECT_EQ(chosen, std::vector<int>{4});

    chosen.clear();
    open(false);
    click(menu.left + menu.width + 40, menu.top + 5);
    drain();
    EXPECT_FALSE(menuOpen(menu));
    EXPECT_TRUE(chosen.empty());
}

// While open, the menu holds the pointer and the keyboard against every other
// client; closed by a choice, by Escape or by a click outside, it holds neither.
TEST_F(MenuTest, GrabsHeldWhileOpenAndReleasedAfter) {
    Display* other = openTestDisplay();
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    auto pointerFree = [&] {
        const int got = XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
        XUngrabPointer(other, CurrentTime);
        XSync(other, False);
        return got == GrabSuccess;
    };
    auto keyboardFree = [&] {
        const int got =
            XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XUngrabKeyboard(other, CurrentTime);
        XSync(other, False);
        return got == GrabSuccess;
    };

    const std::vector<std::function<void()>> closers = {
        [&] { key(XK_Return); },
        [&] { key(XK_Escape); },
        [&] { click(menu.left + menu.width + 40, menu.top + 5); },
    };
    for (std::size_t i = 0; i < closers.size(); ++i) {
        SCOPED_TRACE(i);
        open(true);
        EXPECT_FALSE(pointerFree());
        EXPECT_FALSE(keyboardFree());
        closers[i]();
        drain();
        EXPECT_FALSE(menuOpen(menu));
        EXPECT_TRUE(pointerFree());
        EXPECT_TRUE(keyboardFree());
    }

    // Another client's grab: the menu does not open, and leaves no popup.
    ASSERT_EQ(XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                           None, None, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    EXPECT_FALSE(openMenu(menu, kOpenX, kOpenY, CurrentTime));
    EXPECT_FALSE(menuOpen(menu));
    XUngrabPointer(other, CurrentTime);
    XCloseDisplay(other);
}

// The popup is override-redirect, placed off the pointer and kept on the
// screen at its edges.
TEST_F(MenuTest, PlacedBesideThePointerAndOnTheScreen) {
    const int w = DisplayWidth(display, canvas.screen);
    const int h = DisplayHeight(display, canvas.screen);
    struct Case {
        int x, y;
        bool flipX, flipY;
    };
    for (const Case& c : {Case{100, 100, false, false}, Case{w - 5, 100, true, false},
                          Case{100, h - 5, false, true}, Case{w - 1, h - 1, true, true}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ASSERT_TRUE(openMenu(menu, c.x, c.y, CurrentTime));
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, menu.window, &attributes));
        EXPECT_TRUE(attributes.override_redirect);
        EXPECT_EQ(attributes.x, c.flipX ? c.x - menu.width : c.x + 1);
        EXPECT_EQ(attributes.y, c.flipY ? c.y - menu.height : c.y + 1);
        EXPECT_EQ(attributes.width, menu.width);
        EXPECT_EQ(attributes.height, 4 * menuItemHeight(menu) + 2);
        closeMenu(menu);
    }
}

// Read back from the popup: the border, the panel, the highlighted row in the
// selection colour following the pointer, enabled text in the style's text
// colour and the greyed item in the disabled colour only.
TEST_F(MenuTest, DrawsHighlightTextAndGreyedItem) {
    open(false);
    movePointer(itemX(), itemY(2));
    drain();
    ASSERT_EQ(menu.highlighted, 2);
    movePointer(itemX(), itemY(1));  // the greyed item takes no highlight
    drain();
    ASSERT_EQ(menu.highlighted, -1);
    movePointer(itemX(), itemY(2));
    drain();
    draw(menu);

    const Grab image = grabPixels(display, menu.window, 0, 0, menu.width, menu.height);
    ASSERT_TRUE(image.ok());
    const int row = menuItemHeight(menu);
    const unsigned long border = packed(kDefaultBorder);
    const unsigned long fill = packed(kDefaultFill);
    const unsigned long text = packed(kDefaultText);
    const unsigned long selection = packed(menu.selectionColor);
    const unsigned long disabled = packed(menuDisabledColor(lookupStyle(canvas.styles, "")));
    EXPECT_EQ(disabled, 0x7b7b7bul);  // halfway from (20,20,20) to (225,225,225)
    EXPECT_EQ(image.at(0, 0), border);
    EXPECT_EQ(image.at(menu.width - 1, menu.height - 1), border);
    EXPECT_EQ(image.at(menu.width - 3, 1 + row / 2), fill);

    struct Row {
        int index;
        unsigned long background;
        unsigned long ink;
        unsigned long absent;
    };
    for (const Row& r : {Row{0, fill, text, disabled}, Row{1, fill, disabled, text},
                         Row{2, selection, text, disabled}, Row{3, fill, text, disabled}}) {
        SCOPED_TRACE(r.index);
        const int top = 1 + r.index * row;
        const int bottom = top + row - 1;
        EXPECT_EQ(image.at(menu.width - 3, top + row / 2), r.background);
        EXPECT_GT(image.count(1, top, menu.width - 2, bottom, r.ink), 20);
        EXPECT_EQ(image.count(1, top, menu.width - 2, bottom, r.absent), 0);
    }
    EXPECT_GT(image.count(1, 1 + 2 * row, menu.width - 2, 3 * row, selection), 100);
    EXPECT_EQ(image.count(1, 1, menu.width - 2, 2 * row, selection), 0);
}

namespace {

// The menu in the window's font at a scale; each scale runs in a process of
// its own, for the scale is set once in a process.
class MenuAtScale : public testing::TestWithParam<double> {
protected:
    void SetUp() override {
        applyScale(GetParam());
        std::string error;
        ASSERT_TRUE(openCanvas(canvas, 50, 50, error)) << error;
        XFontStruct* font =
            loadFont(canvas.display, nearestFixedFont(canvas.display, 13 * GetParam()));
        ASSERT_NE(font, nullptr);
        canvas.styles.styles[0].font = font;
        menu = makeMenu(canvas.display, canvas.screen, &canvas.styles,
                        {{"Details", 1}, {"End process", 2}, {"Copy command line", 3}});
    }
    void TearDown() override {
        closeMenu(menu);
        closeCanvas(canvas);
    }
    TestCanvas canvas;
    Menu menu;
};

// The paddings and the outline grow by the scale, the text by its font's
// steps: items about that many times their height at scale 1 (21), the
// width at least that many times 120. Each item's text lies whole in its
// row, clear of the scaled padding on both sides, and the highlight fills
// just its row inside the scaled outline.
TEST_P(MenuAtScale, LaidOutAndDrawnAtTheScale) {
    const double s = GetParam();
    EXPECT_GE(menuWidth(menu), 120 * s);
    const int row = menuItemHeight(menu);
    EXPECT_NEAR(row, 21 * s, 0.1 * 21 * s);
    ASSERT_TRUE(openMenu(menu, 100, 100, CurrentTime, true));
    menu.highlighted = 1;
    draw(menu);
    XSync(canvas.display, False);
    const Grab g = grabPixels(canvas.display, menu.window, 0, 0, menu.width, menu.height);
    ASSERT_TRUE(g.ok());
    const Style style = lookupStyle(canvas.styles, "");
    const int line = scaled(1), pad = scaled(12);
    EXPECT_EQ(menu.height, 3 * row + 2 * line);
    for (int i = 0; i < 3; ++i) {
        const MenuItem& item = menu.items[size_t(i)];
        SCOPED_TRACE(item.text);
        const int top = line + i * row;
        const Rgb ground = i == 1 ? menu.selectionColor : style.fillRgb;
        const InkBox want = inkOfText(canvas.display, canvas.gc, canvas.styles, style.font,
                                      item.text, style.textRgb, ground);
        const InkBox seen =
            inkBounds(g, line, top, menu.width - line, top + row, style.textRgb, ground);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.width(), want.width());
        EXPECT_EQ(seen.height(), want.height());
        EXPECT_GE(seen.x0, line + pad);
        EXPECT_LE(seen.x1, menu.width - line - pad);
    }
    const unsigned long selection = packed(menu.selectionColor), border = packed(kDefaultBorder);
    const int right = menu.width - line - 1;
    EXPECT_EQ(g.at(right, line + row), selection);
    EXPECT_EQ(g.at(right, line + 2 * row - 1), selection);
    EXPECT_NE(g.at(right, line + row - 1), selection);
    EXPECT_NE(g.at(right, line + 2 * row), selection);
    EXPECT_EQ(g.count(0, 0, line - 1, menu.height - 1, border), line * menu.height);
    EXPECT_EQ(g.count(0, 0, menu.width - 1, line - 1, border), line * menu.width);
    EXPECT_NE(g.at(line, menu.height / 2), border);
}

// A further menu's item: its arrow at the scale's size right of its text,
// clear of the padding and the outline, in the text's colour, and the
// menu wide enough for both.
TEST_P(MenuAtScale, AFurtherMenusArrowAtTheScale) {
    MenuItem further{"Send signal", 4};
    further.submenu = true;
    menu.items = {further};
    const Style style = lookupStyle(canvas.styles, "");
    const int line = scaled(1), pad = scaled(12);
    EXPECT_GE(menuWidth(menu),
              textWidth(style.font, further.text) + 2 * pad + 2 * line + scaled(14));
    ASSERT_TRUE(openMenu(menu, 100, 100, CurrentTime, false));
    draw(menu);
    XSync(canvas.display, False);
    const Grab g = grabPixels(canvas.display, menu.window, 0, 0, menu.width, menu.height);
    ASSERT_TRUE(g.ok());
    const int row = menuItemHeight(menu);
    const int text_end = line + pad + textWidth(style.font, further.text);
    const InkBox arrow = inkBounds(g, text_end + 1, line, menu.width - line, line + row,
                                   style.textRgb, style.fillRgb);
    ASSERT_FALSE(arrow.empty());
    EXPECT_EQ(arrow.height(), 2 * scaled(4) + 1);
    EXPECT_LE(arrow.x1, menu.width - line - pad / 2);
    EXPECT_GT(arrow.x0, text_end);
}

INSTANTIATE_TEST_SUITE_P(Scales, MenuAtScale, testing::Values(1.0, 1.5, 2.0, 4.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return "scale" + std::to_string(int(info.param * 10));
                         });

}  // namespace
