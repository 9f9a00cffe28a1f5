// The graytop window in-process on the private X server: the eight widgets
// and their colours, the full frame read back from the server, and what each
// real event (from XTEST or the server itself) costs in full frames.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/event_dispatch.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/refresh_timer.h"
#include "base/clock.h"
#include "shell/themes.h"
#include "support/app_window.h"
#include "support/canvas.h"
#include "support/xserver.h"
#include "toolkit/font.h"
#include "toolkit/widgets/focus.h"
#include "toolkit/settings.h"
#include "toolkit/snapshot.h"
#include "toolkit/theme.h"

namespace {

constexpr unsigned long white = 0xffffff;
constexpr unsigned long red = 0xff0000;

using Handled = HandledEvent;

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }

    // The app's window as the program opens it, viewable, its first Expose
    // still queued.
    void build() { ASSERT_TRUE(showAppWindow(display)); }

    std::vector<Handled> pump() { return pumpAppEvents(display, wmDelete); }

    static int count(const std::vector<Handled>& all, int type, EventOutcome outcome) {
        int n = 0;
        for (const Handled& h : all) n += h.type == type && h.outcome == outcome;
        return n;
    }

    // Exposes a rectangle of the window by mapping and unmapping a window over it.
    void exposeArea(int x, int y, int w, int h) {
        windowToRoot(display, x, y, x, y);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = red;
        Window cover = XCreateWindow(display, DefaultRootWindow(display), x, y, unsigned(w),
                                     unsigned(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        XDestroyWindow(display, cover);
    }

    void click(int x, int y, unsigned button = 1) { fakeClick(display, x, y, button); }
    // The pointer to (x, y) of the window.
    void movePointer(int x, int y) {
        windowToRoot(display, x, y, x, y);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    }

    // Pixels of the window rectangle that are not `colour`.
    int pixelsOtherThan(int x, int y, int w, int h, unsigned long colour) {
        XSync(display, False);
        return ::pixelsOtherThan(display, main_window().window, x, y, w, h, colour);
    }
    std::vector<unsigned long> pixels(int x, int y, int w, int h) {
        XSync(display, False);
        return pixelValues(display, main_window().window, x, y, w, h);
    }

    Display* display = nullptr;
    Atom wmDelete = None;
};

struct Box {
    int left, top, right, bottom;
};
bool operator==(const Box& a, const Box& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
Box boxOf(const Widget& w) { return {w.left, w.top, w.right, w.bottom}; }
void PrintTo(const Box& b, std::ostream* os) {
    *os << b.left << "," << b.top << " - " << b.right << "," << b.bottom;
}

void expectRgb(Rgb got, Rgb want, const char* what) {
    EXPECT_TRUE(got == want) << what << ": got " << got.red << "," << got.green << "," << got.blue
                             << " want " << want.red << "," << want.green << "," << want.blue;
}

}  // namespace

TEST_F(MainWindowTest, EightWidgetsAtTheirPlacesWithTheirTexts) {
    build();
    MainWindow& m = main_window();
    struct Case {
        const char* role;
        const Widget* widget;
        Box box;
        const char* text;
        // clang-format off
    } cases[] = {
        {"title", &m.title_label->base, {20, 12, 940, 38}, "graytop -- longest-running processes"},
        {"status", &m.status_label->base, {20, 40, 940, 66}, "taking live snapshot..."},
        {"list", &m.list_view->base, {20, 70, 940, 530}, "TListView"},
        {"top label", &m.top_label->base, {20, 545, 70, 579}, "Top:"},
        {"entry", &m.top_entry->base, {75, 545, 135, 579}, "10"},
        {"refresh", &m.refresh_button->base, {150, 545, 270, 579}, "Refresh"},
        {"example", &m.example_button->base, {290, 545, 470, 579}, "Show example data"},
        {"summary", &m.summary_label->base, {20, 600, 940, 628}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(boxOf(*c.widget), c.box);
        EXPECT_EQ(c.widget->text, c.text);
        EXPECT_EQ(c.widget->window, m.window);
        EXPECT_EQ(c.widget->styleList, &m.style_list);
    }
    for (const Label* label :
         {&*m.title_label, &*m.status_label, &*m.top_label, &*m.summary_label}) {
        EXPECT_EQ(label->selectionStart, -1);
        EXPECT_EQ(label->selectionEnd, -1);
    }

    // The constructor's seeded columns are gone: exactly four, 900 pixels.
    const ListView& list = *m.list_view;
    ASSERT_EQ(list.columns.size(), 4u);
    const std::pair<const char*, int> columns[] = {
        {"PID", 90}, {"STARTED", 190}, {"AGE", 140}, {"COMMAND", 480}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.columns[i].title, columns[i].first);
        EXPECT_EQ(list.columns[i].width, columns[i].second);
    }

    EXPECT_EQ(m.top_entry->placeholder, "");
    EXPECT_EQ(m.top_entry->caret, 2);
}

TEST_F(MainWindowTest, DefaultStyleAndColoursWithoutATheme) {
    ASSERT_EQ(toolkit_theme, nullptr);
    build();
    MainWindow& m = main_window();
    ASSERT_EQ(m.style_list.styles.size(), 1u);
    Style style = lookupStyle(m.style_list, "default");
    EXPECT_EQ(style.name, "default");
    expectRgb(style.fillRgb, {225, 225, 225}, "fill");
    expectRgb(style.altRgb, {120, 120, 120}, "pressed fill");
    expectRgb(style.borderRgb, {60, 60, 60}, "outline");
    expectRgb(style.textRgb, {20, 20, 20}, "text");
    EXPECT_EQ(style.radius, 6);
    EXPECT_EQ(style.lineWidth, 1);
    EXPECT_NE(style.font, nullptr);

    expectRgb(m.status_label->selectionColor, {160, 190, 230}, "label selection");
    expectRgb(m.list_view->backgroundColor, {255, 255, 255}, "list background");
    expectRgb(m.list_view->selectionColor, {180, 205, 240}, "list selection");
    expectRgb(m.list_view->gridColor, {215, 215, 215}, "list grid");
    expectRgb(m.list_view->disabledColor, {140, 140, 140}, "list disabled");
    expectRgb(m.top_entry->backgroundColor, {255, 255, 255}, "entry background");
}

TEST_F(MainWindowTest, NordThemeColoursTheStyleAndOverridesTheConstructors) {
    std::optional<int> nord = find_theme("nord");
    ASSERT_TRUE(nord.has_value());
    toolkit_theme = &builtin_themes[*nord];
    build();
    MainWindow& m = main_window();
    Style style = lookupStyle(m.style_list, "default");
    expectRgb(style.fillRgb, {0x3b, 0x42, 0x52}, "fill");
    expectRgb(style.altRgb, {0x4c, 0x56, 0x6a}, "pressed fill");
    expectRgb(style.borderRgb, {0xec, 0xef, 0xf4}, "outline");
    expectRgb(style.textRgb, {0xec, 0xef, 0xf4}, "text");

    for (const Label* label :
         {&*m.title_label, &*m.status_label, &*m.top_label, &*m.summary_label})
        expectRgb(label->selectionColor, {0x3b, 0x42, 0x52}, "label selection");
    // The constructors chose background and muted; the window overrides them.
    expectRgb(m.list_view->backgroundColor, {0x3b, 0x42, 0x52}, "list background");
    // Derived: nord's own selection (#434c5e) is too close to its surface.
    expectRgb(m.list_view->selectionColor, {0x45, 0x52, 0x62}, "list selection");
    expectRgb(m.list_view->gridColor, {0x4c, 0x56, 0x6a}, "list grid");
    expectRgb(m.list_view->disabledColor, {0xec, 0xef, 0xf4}, "list disabled");
    expectRgb(m.top_entry->backgroundColor, {0x3b, 0x42, 0x52}, "entry background");
}

TEST_F(MainWindowTest, FullFrameClearsTheChangingStripsOnly) {
    build();
    MainWindow& m = main_window();
    set_label_text(*m.status_label, "a status line long enough to reach far across the strip");
    set_label_text(*m.summary_label, "a summary line long enough to reach far across the strip");
    redraw_all();
    EXPECT_GT(pixelsOtherThan(100, 40, 200, 26, white), 0);  // the long texts are there

    // Stale paint over the strips and over the title, then shorter texts.
    XSetForeground(display, m.gc, red);
    XFillRectangle(display, m.window, m.gc, 0, 0, 960, 40);
    XFillRectangle(display, m.window, m.gc, 20, 40, 920, 26);
    XFillRectangle(display, m.window, m.gc, 20, 600, 920, 28);
    set_label_text(*m.status_label, "ok");
    set_label_text(*m.summary_label, "");
    const unsigned long before = m.frames_drawn;
    redraw_all();
    EXPECT_EQ(m.frames_drawn, before + 1);

    EXPECT_EQ(pixelsOtherThan(60, 40, 880, 26, white), 0) << "status strip";
    EXPECT_EQ(pixelsOtherThan(20, 600, 920, 28, white), 0) << "summary strip";
    EXPECT_GT(pixelsOtherThan(20, 40, 40, 26, white), 0) << "the short status text";
    // The title is never cleared: its own text is drawn over the red.
    EXPECT_EQ(pixelsOtherThan(600, 12, 300, 26, red), 0) << "title strip";
    EXPECT_EQ(pixelsOtherThan(0, 0, 960, 12, red), 0) << "above the title";
}

// "Top:" focused draws a wider outline that reaches a pixel beyond its box;
// when the focus goes, the next frame leaves none of it.
TEST_F(MainWindowTest, AnEntryThatLosesTheFocusLeavesNoOutlineBehind) {
    build();
    pump();
    MainWindow& m = main_window();
    const std::vector<Widget*> order = focus_order(m);
    const LayoutBox& e = m.layout.top_entry;
    const int x = e.x - 4, y = e.y - 4, w = e.width + 8, h = e.height + 8;
    redraw_all();
    XSync(display, False);
    const std::vector<unsigned long> unfocused = pixelValues(display, m.window, x, y, w, h);
    setFocus(order, &m.top_entry->base);
    redraw_all();
    XSync(display, False);
    ASSERT_NE(pixelValues(display, m.window, x, y, w, h), unfocused);
    setFocus(order, &m.list_view->base);
    redraw_all();
    XSync(display, False);
    EXPECT_EQ(pixelValues(display, m.window, x, y, w, h), unfocused);
}

TEST_F(MainWindowTest, RoundedFramesDrawTheSameShadowsAgainAndAgain) {
    std::optional<int> nord = find_theme("nord");
    ASSERT_TRUE(nord.has_value());
    toolkit_theme = &builtin_themes[*nord];
    apply_rounded_look(toolkit_theme);
    ASSERT_TRUE(roundedActive());
    build();
    // The row of the entry and the buttons with their shadows, and the
    // list's lower edge with its shadow over the window.
    redraw_all();
    const std::vector<unsigned long> first = pixels(60, 520, 440, 75);
    ASSERT_FALSE(first.empty());
    for (int frame = 2; frame <= 5; ++frame) redraw_all();
    const std::vector<unsigned long> fifth = pixels(60, 520, 440, 75);
    int differing = 0;
    for (size_t i = 0; i < first.size() && i < fifth.size(); ++i)
        differing += first[i] != fifth[i];
    EXPECT_EQ(differing, 0) << "shadows blended over the previous frame's shadows";
    // The pixel just under "Refresh" is a shadow over the white window, not black.
    const std::vector<unsigned long> under = pixels(160, 582, 1, 1);
    ASSERT_EQ(under.size(), 1u);
    EXPECT_NE(under[0], 0xffffffUL);
    EXPECT_GT(under[0] & 0xff, 0x80UL);
}

TEST_F(MainWindowTest, ExposeCostsAFullFrameOnlyInImmediateMode) {
    struct Case {
        RenderMode mode;
        EventOutcome second;
        unsigned long framesAfterSecond;
    } cases[] = {
        {RenderMode::retained, EventOutcome::handled, 1},
        {RenderMode::dirty, EventOutcome::handled, 1},
        {RenderMode::immediate, EventOutcome::redrawn, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        renderMode() = c.mode;
        windowSnapshot() = Snapshot{};
        main_window().frames_drawn = 0;
        build();

        // The first Expose of the window: nothing retained yet.
        std::vector<Handled> first = pump();
        EXPECT_EQ(count(first, Expose, EventOutcome::redrawn), 1);
        EXPECT_EQ(main_window().frames_drawn, 1u);
        const std::vector<unsigned long> drawn = pixels(0, 0, 960, 680);
        EXPECT_EQ(windowSnapshot().pixmap != 0, c.mode != RenderMode::immediate);

        exposeArea(100, 100, 300, 200);
        std::vector<Handled> second = pump();
        EXPECT_EQ(count(second, Expose, c.second), 1);
        EXPECT_EQ(main_window().frames_drawn, c.framesAfterSecond);
        EXPECT_TRUE(pixels(0, 0, 960, 680) == drawn) << "the covered area is repaired";

        XDestroyWindow(display, main_window().window);
        pump();
    }
}

// Exposures the server sent before a full frame began are repaired from that
// frame's snapshot: one frame for a whole batch, not one per rectangle.
TEST_F(MainWindowTest, ExposuresQueuedBeforeAFrameAreRepairedFromIt) {
    renderMode() = RenderMode::dirty;
    build();
    pump();
    ASSERT_EQ(main_window().frames_drawn, 1u);
    const std::vector<unsigned long> drawn = pixels(0, 0, 960, 680);

    // A resize would do this: the snapshot no longer fits, so the first
    // Expose of the batch draws in full.
    invalidateSnapshot();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window covers[3];
    for (int i = 0; i < 3; ++i) {
        int x = 0, y = 0;
        windowToRoot(display, 50 + 300 * i, 100, x, y);
        covers[i] =
            XCreateWindow(display, DefaultRootWindow(display), x, y, 100, 100, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, covers[i]);
    }
    XSync(display, False);
    for (Window cover : covers) XDestroyWindow(display, cover);
    std::vector<Handled> handled = pump();
    EXPECT_EQ(count(handled, Expose, EventOutcome::redrawn), 1);
    EXPECT_EQ(count(handled, Expose, EventOutcome::handled), 2);
    EXPECT_EQ(main_window().frames_drawn, 2u);
    EXPECT_TRUE(pixels(0, 0, 960, 680) == drawn);
}

TEST_F(MainWindowTest, PressesOnListAndLabelsAndUnclaimedKeysDrawNothing) {
    build();
    pump();
    const unsigned long frames = main_window().frames_drawn;
    struct Place {
        const char* what;
        int x, y;
        // clang-format off
    } places[] = {
        {"list", 400, 300}, {"title", 100, 20}, {"status", 500, 50},
        {"Top: label", 40, 560}, {"summary", 300, 610}, {"empty window", 700, 560},
    };
    // clang-format on
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        click(p.x, p.y);
        std::vector<Handled> handled = pump();
        EXPECT_EQ(count(handled, ButtonPress, EventOutcome::ignored), 1);
        EXPECT_EQ(count(handled, ButtonRelease, EventOutcome::ignored), 1);
        EXPECT_EQ(main_window().frames_drawn, frames);
    }

    // No widget has the focus yet, so a Return goes nowhere.
    const KeyCode ret = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, ret, True, CurrentTime);
    XTestFakeKeyEvent(display, ret, False, CurrentTime);
    std::vector<Handled> keys = pump();
    EXPECT_EQ(count(keys, KeyPress, EventOutcome::ignored), 1);
    EXPECT_EQ(main_window().frames_drawn, frames);

    const unsigned long framesBefore = main_window().frames_drawn;

    // A press on a button does draw: the events above were real ones.
    click(200, 560);
    std::vector<Handled> button = pump();
    EXPECT_EQ(count(button, ButtonPress, EventOutcome::redrawn), 1);
    EXPECT_EQ(count(button, ButtonRelease, EventOutcome::redrawn), 1);
    EXPECT_EQ(main_window().frames_drawn, framesBefore + 2);
}

// A new size moves every widget to the layout of that size and draws one
// frame, whose exposures are then repaired from its snapshot; a move alone
// draws nothing. Back at 960x680 the window is drawn exactly as before.
TEST_F(MainWindowTest, ResizeLaysOutAndDrawsOneFrameAMoveDrawsNothing) {
    build();
    pump();
    MainWindow& m = main_window();
    const std::vector<unsigned long> before = pixels(0, 0, 960, 680);
    const unsigned long frames = m.frames_drawn;

    XResizeWindow(display, m.window, 700, 620);
    std::vector<Handled> resized = pump();
    EXPECT_EQ(count(resized, ConfigureNotify, EventOutcome::redrawn), 1);
    EXPECT_EQ(count(resized, Expose, EventOutcome::redrawn), 0);
    EXPECT_EQ(m.frames_drawn, frames + 1);
    EXPECT_EQ(m.list_view->base.right, 680);
    EXPECT_EQ(m.list_view->base.bottom, 470);
    EXPECT_EQ(m.list_view->columns.back().width, 220);
    EXPECT_EQ(m.refresh_button->base.top, 485);
    EXPECT_EQ(m.summary_label->base.top, 540);
    EXPECT_EQ(m.summary_label->base.right, 680);
    // The list's frame now ends at the new right edge, in the style's border colour.
    const unsigned long border = pixels(679, 200, 1, 1)[0];
    EXPECT_EQ(border, pixels(20, 200, 1, 1)[0]);
    EXPECT_NE(border, white);

    XMoveWindow(display, m.window, 30, 10);
    std::vector<Handled> moved = pump();
    EXPECT_EQ(count(moved, ConfigureNotify, EventOutcome::ignored), 1);
    EXPECT_EQ(m.frames_drawn, frames + 1);

    XMoveResizeWindow(display, m.window, 20, 20, 960, 680);
    pump();
    EXPECT_EQ(m.frames_drawn, frames + 2);
    EXPECT_EQ(pixels(0, 0, 960, 680), before);
}

// A click draws the pressed frame and then one frame after the action:
// the action's own when it presents one, else the loop's. A key that
// activates a button draws once either way.
TEST_F(MainWindowTest, OneFramePerActionAfterThePressedFrame) {
    struct Case {
        const char* what;
        bool actionDraws;
    } cases[] = {{"action draws its frame", true}, {"action draws nothing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        pump();
        MainWindow& m = main_window();
        int actions = 0;
        m.refresh_button->onClick = [&] {
            ++actions;
            if (c.actionDraws) redraw_all();
        };
        const std::vector<unsigned long> idle = pixels(160, 550, 10, 10);

        movePointer(210, 562);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        unsigned long frames = m.frames_drawn;
        std::vector<Handled> press = pump();
        EXPECT_EQ(count(press, ButtonPress, EventOutcome::redrawn), 1);
        EXPECT_EQ(m.frames_drawn, frames + 1);
        EXPECT_FALSE(pixels(160, 550, 10, 10) == idle) << "the pressed look";

        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        std::vector<Handled> release = pump();
        EXPECT_EQ(actions, 1);
        EXPECT_EQ(count(release, ButtonRelease, EventOutcome::redrawn), 1);
        EXPECT_EQ(m.frames_drawn, frames + 2) << "redraw_all calls per click";
        EXPECT_TRUE(pixels(160, 550, 10, 10) == idle) << "released again";

        frames = m.frames_drawn;
        const KeyCode space = XKeysymToKeycode(display, XK_space);
        XTestFakeKeyEvent(display, space, True, CurrentTime);
        XTestFakeKeyEvent(display, space, False, CurrentTime);
        std::vector<Handled> key = pump();
        EXPECT_EQ(actions, 2);
        EXPECT_EQ(count(key, KeyPress, EventOutcome::redrawn), 1);
        EXPECT_EQ(m.frames_drawn, frames + 1);

        XDestroyWindow(display, m.window);
        pump();
    }
}

TEST_F(MainWindowTest, DragAcrossTheEntrySelectsAndOnlyButton1EndsIt) {
    build();
    pump();
    Entry& entry = *main_window().top_entry;

    // Press after the text: caret and anchor at its end.
    movePointer(130, 560);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    std::vector<Handled> press = pump();
    EXPECT_EQ(count(press, ButtonPress, EventOutcome::redrawn), 1);
    ASSERT_TRUE(entry.dragging);
    EXPECT_EQ(entry.caret, 2);

    // Left of the text start: the caret goes to 0, the anchor stays.
    unsigned long frames = main_window().frames_drawn;
    movePointer(30, 560);
    std::vector<Handled> motion = pump();
    EXPECT_EQ(count(motion, MotionNotify, EventOutcome::redrawn), 1);
    EXPECT_EQ(main_window().frames_drawn, frames + 1);
    EXPECT_EQ(entry.caret, 0);
    EXPECT_EQ(entry.anchor, 2);
    EXPECT_EQ(selectionStart(entry), 0);
    EXPECT_EQ(selectionEnd(entry), 2);

    // Button 3 comes and goes during the drag; its release does not end it.
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    std::vector<Handled> other = pump();
    EXPECT_EQ(count(other, ButtonRelease, EventOutcome::ignored), 1);
    EXPECT_TRUE(entry.dragging);

    // Button 1 released away from the entry (still left of its text) ends
    // the drag and draws.
    movePointer(10, 300);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    std::vector<Handled> release = pump();
    EXPECT_EQ(count(release, ButtonRelease, EventOutcome::redrawn), 1);
    EXPECT_FALSE(entry.dragging);
    EXPECT_EQ(selectionEnd(entry) - selectionStart(entry), 2);

    // Motion without a drag draws nothing.
    frames = main_window().frames_drawn;
    movePointer(100, 560);
    std::vector<Handled> idle = pump();
    EXPECT_EQ(count(idle, MotionNotify, EventOutcome::ignored), 1);
    EXPECT_EQ(main_window().frames_drawn, frames);
}

TEST_F(MainWindowTest, OnlyTheDeleteAtomInTheFirstWordCloses) {
    build();
    pump();
    struct Case {
        const char* what;
        Atom type;
        long first;
        EventOutcome outcome;
    } cases[] = {
        {"delete request", XInternAtom(display, "WM_PROTOCOLS", False), long(wmDelete),
         EventOutcome::close},
        {"other protocol", XInternAtom(display, "WM_PROTOCOLS", False),
         long(XInternAtom(display, "WM_TAKE_FOCUS", False)), EventOutcome::ignored},
        {"type not compared", XInternAtom(display, "GRAYTOP_OTHER", False), long(wmDelete),
         EventOutcome::close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = main_window().window;
        e.xclient.message_type = c.type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = c.first;
        XSendEvent(display, main_window().window, False, NoEventMask, &e);
        std::vector<Handled> handled = pump();
        EXPECT_EQ(count(handled, ClientMessage, c.outcome), 1);
    }
}

// A window partly off the screen cannot be copied whole into the snapshot:
// the server answers the copy with GraphicsExpose, and the next Expose must
// then draw the frame instead of copying back the holes.
TEST_F(MainWindowTest, IncompleteSnapshotCopyForcesAFullFrameOnTheNextExpose) {
    struct Case {
        const char* what;
        int x;
        int graphicsExposes;
        bool validAfter;
        EventOutcome nextExpose;
    } cases[] = {
        {"wholly on screen", 20, 0, true, EventOutcome::handled},
        {"partly off screen", 1280 - 300, 1, false, EventOutcome::redrawn},
    };
    renderMode() = RenderMode::retained;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        windowSnapshot() = Snapshot{};
        build();
        // Moved before its first frame: what it shows of it is still unpainted.
        XMoveWindow(display, main_window().window, c.x, 20);
        std::vector<Handled> first = pump();  // Expose, full frame, snapshot copy
        EXPECT_EQ(count(first, Expose, EventOutcome::redrawn), 1);
        EXPECT_EQ(count(first, GraphicsExpose, EventOutcome::handled), c.graphicsExposes);
        EXPECT_EQ(count(first, NoExpose, EventOutcome::ignored), 1 - c.graphicsExposes);
        EXPECT_EQ(windowSnapshot().valid, c.validAfter);

        exposeArea(10, 100, 200, 100);
        std::vector<Handled> next = pump();
        EXPECT_EQ(count(next, Expose, c.nextExpose), 1);
        XDestroyWindow(display, main_window().window);
        pump();
    }
}

// Exactly one widget holds the keys: the list at start, then whatever a
// click hits, taken from the rest. Return and space go to the focused
// button only; the entry keeps every key it edits with, and Return in it
// is its own activation; a click on nothing that takes the keys leaves them.
TEST_F(MainWindowTest, OneFocusFollowsTheClicksAndKeysGoToItAlone) {
    build();
    pump();
    MainWindow& m = main_window();
    int refreshes = 0, examples = 0, activations = 0;
    m.refresh_button->onClick = [&] { ++refreshes; };
    m.example_button->onClick = [&] { ++examples; };
    m.top_entry->onActivate = [&] { ++activations; };
    auto focused = [&] {
        std::string names;
        const std::pair<const char*, const Widget*> all[] = {
            {"entry", &m.top_entry->base},        {"refresh", &m.refresh_button->base},
            {"example", &m.example_button->base}, {"list", &m.list_view->base},
            {"title", &m.title_label->base},      {"status", &m.status_label->base}};
        for (const auto& [name, w] : all)
            if (w->focused) names += names.empty() ? name : std::string(",") + name;
        return names;
    };
    auto press = [&](KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        return count(pump(), KeyPress, EventOutcome::redrawn);
    };
    struct Counts {
        int refreshes, examples, activations;
    };
    auto expectCounts = [&](Counts want) {
        EXPECT_EQ(refreshes, want.refreshes);
        EXPECT_EQ(examples, want.examples);
        EXPECT_EQ(activations, want.activations);
    };

    EXPECT_EQ(focused(), "list");
    EXPECT_EQ(press(XK_Return), 0);  // the list has no use for Return yet
    expectCounts({0, 0, 0});

    click(380, 560);  // "Show example data"
    pump();
    EXPECT_EQ(focused(), "example");
    EXPECT_EQ(press(XK_Return), 1);
    expectCounts({0, 2, 0});

    click(210, 560);  // "Refresh"
    pump();
    EXPECT_EQ(focused(), "refresh");
    EXPECT_EQ(press(XK_space), 1);
    EXPECT_EQ(press(XK_Return), 1);
    expectCounts({3, 2, 0});

    click(700, 560);  // nothing there: the keys stay with "Refresh"
    pump();
    EXPECT_EQ(focused(), "refresh");

    click(105, 560);  // the entry: Return activates it, space is typed
    pump();
    EXPECT_EQ(focused(), "entry");
    EXPECT_EQ(press(XK_Return), 1);
    EXPECT_EQ(press(XK_space), 1);
    expectCounts({3, 2, 1});
    EXPECT_EQ(m.top_entry->base.text, "10 ");

    click(400, 100);  // the first row: the list takes the keys back
    pump();
    EXPECT_EQ(focused(), "list");
    EXPECT_EQ(press(XK_space), 0);
    expectCounts({3, 2, 1});
    EXPECT_EQ(m.top_entry->base.text, "10 ");
}

// The controls as the loop binds them: "Show example data" shows the
// example data and pauses the automatic snapshots; "Refresh" and Return in
// "Top:" take a live snapshot, and the next automatic one is a period later.
TEST_F(MainWindowTest, BoundControlsRunTheirActionsAndMoveTheRefreshTimer) {
    build();
    pump();
    MainWindow& m = main_window();
    bind_main_window_actions();
    RefreshTimer& timer = refresh_timer();
    constexpr int64_t period = 60'000'000'000;
    timer = make_refresh_timer(60, 0);
    const std::string& summary = m.summary_label->base.text;
    testing::internal::CaptureStdout();

    click(380, 560);  // "Show example data"
    pump();
    EXPECT_EQ(summary.rfind("mock: ", 0), 0u) << summary;
    EXPECT_TRUE(timer.paused);

    struct Control {
        const char* name;
        int x;
        bool key;  // Return, once it has the keys
    } controls[] = {{"Refresh", 210, false}, {"Top:", 105, true}};
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        click(380, 560);
        pump();
        ASSERT_TRUE(timer.paused);
        const int64_t before = monotonic_ns();
        click(c.x, 560);
        pump();
        if (c.key) {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), True, CurrentTime);
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), False, CurrentTime);
            pump();
        }
        EXPECT_EQ(summary.rfind("live: ", 0), 0u) << summary;
        EXPECT_FALSE(timer.paused);
        EXPECT_GE(timer.due_ns, before + period);
        EXPECT_LE(timer.due_ns, monotonic_ns() + period);
    }
    testing::internal::GetCapturedStdout();
}

// The window's text comes from the ISO 10646 font now; at scale 1 the frame
// of the example data is, pixel for pixel, the frame the ISO 8859-1 font of
// old drew.
TEST_F(MainWindowTest, AtScaleOneTheFrameIsTheFrameOfTheLatin1FontOfOld) {
    build();
    pump();
    MainWindow& m = main_window();
    Style& style = m.style_list.styles.at(0);
    ASSERT_NE(style.font, nullptr);
    EXPECT_GT(style.font->max_byte1, 0) << "a two-byte font";
    EXPECT_EQ(style.font->ascent + style.font->descent, 13);
    testing::internal::CaptureStdout();
    load_example_data();
    testing::internal::GetCapturedStdout();
    redraw_all();
    const std::vector<unsigned long> now = pixels(0, 0, 960, 680);
    XFontStruct* const own = style.font;
    style.font = loadFont(display, "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1");
    ASSERT_NE(style.font, nullptr);
    redraw_all();
    const std::vector<unsigned long> before = pixels(0, 0, 960, 680);
    style.font = own;
    EXPECT_TRUE(now == before);
    EXPECT_GT(std::count(now.begin(), now.end(), 0x141414ul), 2000) << "text was drawn";
}

// A grid of window widths, with the example data and with a live snapshot:
// COMMAND keeps 12 characters from the minimum size up, and below it until
// STARTED and AGE are down to their widest texts; STARTED drops its date
// only when COMMAND would have less; no title passes its cell.
TEST_F(MainWindowTest, ColumnsKeepTheCommandAtEveryWidth) {
    build();
    pump();
    MainWindow& m = main_window();
    ListView& view = *m.list_view;
    const Style style = m.style_list.styles.at(0);
    const int pad = listCellPadding();
    const int twelve = textWidth(style.font, "MMMMMMMMMMMM");
    for (bool example : {true, false}) {
        SCOPED_TRACE(example ? "example data" : "live");
        testing::internal::CaptureStdout();
        if (example)
            load_example_data();
        else
            take_live_snapshot();
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(view.rows.empty());
        int widestTime = 0, widestAge = 0;
        for (const auto& row : view.rows) {
            widestTime = std::max(widestTime, textWidth(style.font, row[1].substr(11)));
            widestAge = std::max(widestAge, textWidth(style.font, row[2]));
        }
        const int least = main_layout_min_size().width;
        for (int width = 200; width <= 1400; width += 9) {
            SCOPED_TRACE(width);
            apply_layout(width, 680);
            const std::vector<ListColumn>& c = view.columns;
            const bool timeOnly = c[1].shownPart != nullptr;
            const bool othersAtLeast =
                c[1].width == widestTime + pad && c[2].width == widestAge + pad;
            if (width >= least) {
                EXPECT_GE(c[3].width - pad, twelve);
                EXPECT_FALSE(timeOnly);
            }
            if (c[3].width - pad < twelve) {
                EXPECT_TRUE(othersAtLeast && timeOnly);
            }
            // With the date the others are at their full widths.
            if (!timeOnly) {
                EXPECT_EQ(c[1].width, 190);
                EXPECT_EQ(c[2].width, 140);
            }
            EXPECT_EQ(c[0].width, 90);
            if (c[3].width > 0) {
                EXPECT_EQ(c[0].width + c[1].width + c[2].width + c[3].width,
                          view.base.right - view.base.left - list_side_margin);
            }
        }
    }
    apply_layout(960, 680);
}

// In a narrow window STARTED shows only the time, and the titles are cut to
// their cells: no title ink reaches a cell's padding or the scroll bar's margin.
TEST_F(MainWindowTest, NarrowColumnsShowTheTimeAndClipTheirTitles) {
    build();
    pump();
    MainWindow& m = main_window();
    ListView& view = *m.list_view;
    testing::internal::CaptureStdout();
    load_example_data();
    testing::internal::GetCapturedStdout();
    const unsigned long ink = m.style_list.styles.at(0).textPixel;
    for (int width : {500, 420, 330, 300}) {
        SCOPED_TRACE(width);
        XResizeWindow(display, m.window, unsigned(width), 680);
        XSync(display, False);
        pump();
        ASSERT_EQ(m.width, width);
        const Widget& w = view.base;
        const int limit = columnsRight(view);
        // Each title's ink ends inside its cell, short of its padding.
        int x = w.left + 2;
        for (const ListColumn& column : view.columns) {
            const int end = std::min(x + column.width, limit);
            if (end > x) {
                const int from = std::max(x, end - 3);
                const std::vector<unsigned long> strip = pixels(from, w.top + 2, end - from + 0, 17);
                EXPECT_EQ(std::count(strip.begin(), strip.end(), ink), 0) << column.title;
            }
            x += column.width;
        }
        const std::vector<unsigned long> margin = pixels(limit, w.top + 2, w.right - limit, 17);
        EXPECT_EQ(std::count(margin.begin(), margin.end(), ink), 0) << "past the columns";

        // Row 0's STARTED cell shows its time: the same ink as the time
        // drawn by hand in the window's font at the cell's text position.
        ASSERT_NE(view.columns[1].shownPart, nullptr);
        const std::string time = view.rows[0][1].substr(11);
        const int cellX = w.left + 2 + view.columns[0].width;
        const int rowTop = w.top + view.headerHeight + 2;
        const XFontStruct* font = m.style_list.styles.at(0).font;
        const int baseline = rowTop + (view.rowHeight + font->ascent - font->descent) / 2;
        TestCanvas want;
        openScratchCanvas(want, display, view.columns[1].width, view.rowHeight);
        XSetForeground(display, want.gc, 0);
        XFillRectangle(display, want.pixmap, want.gc, 0, 0, unsigned(view.columns[1].width),
                       unsigned(view.rowHeight));
        XSetForeground(display, want.gc, 1);
        XSetFont(display, want.gc, font->fid);
        XDrawString(display, want.pixmap, want.gc, 5, baseline - rowTop, time.data(),
                    int(time.size()));
        const std::vector<unsigned long> drawn =
            pixelValues(display, want.pixmap, 0, 0, view.columns[1].width, view.rowHeight);
        const std::vector<unsigned long> shown =
            pixels(cellX, rowTop, view.columns[1].width, view.rowHeight);
        ASSERT_EQ(drawn.size(), shown.size());
        int mismatched = 0;
        for (size_t i = 0; i < drawn.size(); ++i) mismatched += (drawn[i] == 1) != (shown[i] == ink);
        EXPECT_EQ(mismatched, 0) << time;
        closeScratchCanvas(want);
    }
    XResizeWindow(display, m.window, 960, 680);
    XSync(display, False);
    pump();
}
