// The graytop window in-process at its edges: a status line longer than the
// window, the keys that leave "Filter:" for the list, and "Top:" without
// the focus; real keys from XTEST, pixels read back from the server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "app/actions.h"
#include "app/main_window.h"
#include "support/app_window.h"
#include "support/canvas.h"
#include "support/quiet_stdout.h"
#include "support/xserver.h"
#include "toolkit/widgets/focus.h"

namespace {

constexpr unsigned long selectionBlue = 0xb4cdf5;  // the entry's selection (180,205,245)

class WindowEdges : public testing::Test {
protected:
    void SetUp() override {
        // One connection for the binary, never closed: the toolkit's font
        // and colour caches are keyed by the Display pointer.
        static Display* shared = openTestDisplay();
        display = shared;
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        ASSERT_TRUE(showAppWindow(display));
        pump();
    }
    void TearDown() override {
        XDestroyWindow(display, main_window().window);
        pump();
    }

    void pump() { pumpAppEvents(display, wmDelete); }
    // A key pressed and released at the window, with a modifier held.
    void press(KeySym sym, KeySym modifier = NoSymbol) {
        const KeyCode held = modifier != NoSymbol ? XKeysymToKeycode(display, modifier) : 0;
        if (held != 0) XTestFakeKeyEvent(display, held, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (held != 0) XTestFakeKeyEvent(display, held, False, CurrentTime);
        pump();
    }
    Grab picture(const Widget& w, int grow = 0) {
        XSync(display, False);
        return grabPixels(display, main_window().window, w.left - grow, w.top - grow,
                          w.right - w.left + 2 * grow, w.bottom - w.top + 2 * grow);
    }
    // The status line's row, the whole width of the window.
    Grab statusRow() {
        const MainWindow& m = main_window();
        XSync(display, False);
        const Widget& w = m.status_label->base;
        return grabPixels(display, m.window, 0, w.top, m.width, w.bottom - w.top);
    }

    Display* display = nullptr;
    Atom wmDelete = None;
};

std::string letters(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += char('a' + i % 26);
    return text;
}

}  // namespace

// A status line longer than the window ends in "..." at its right edge, at
// every width: it is drawn as the text cut there would be drawn uncut. The
// 7-pixel characters start 2 pixels into the label, at x 22.
TEST_F(WindowEdges, ALongStatusLineEndsInDotsAtTheWindowsEdge) {
    MainWindow& m = main_window();
    struct Case {
        int width;
        size_t length;  // of the status text
        size_t kept;    // of its characters before "...", or all of them
    } cases[] = {
        {960, 300, 131},  // (960 - 22) / 7 = 134 characters, 3 of them dots
        {960, 134, 134},  // exactly to the edge: not cut
        {960, 135, 131},
        {700, 300, 93},  // (700 - 22) / 7 = 96
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.length << " characters");
        if (m.width != c.width) {
            XResizeWindow(display, m.window, unsigned(c.width), 680);
            pump();
        }
        ASSERT_EQ(m.width, c.width);
        const std::string text = letters(c.length);
        set_label_text(*m.status_label, text);
        redraw_all();
        const Grab cut = statusRow();

        const std::string want = c.kept == c.length ? text : text.substr(0, c.kept) + "...";
        set_label_text(*m.status_label, want);
        m.status_label->fitRight = 0;
        redraw_all();
        const Grab drawn = statusRow();
        m.status_label->fitRight = m.width;
        ASSERT_TRUE(cut.ok() && drawn.ok());
        EXPECT_TRUE(cut == drawn);
    }
}

// Return or Down in "Filter:" gives the list the keys at its first row; the
// filter stays shown with its text.
TEST_F(WindowEdges, ReturnOrDownInTheFilterGoesToTheListsFirstRow) {
    MainWindow& m = main_window();
    QuietStdout quiet = quietStdout();
    load_example_data();
    restoreStdout(quiet);
    for (const KeySym key : {KeySym(XK_Return), KeySym(XK_KP_Enter), KeySym(XK_Down)}) {
        SCOPED_TRACE(XKeysymToString(key));
        selectRow(*m.list_view, 3);
        press(XK_f, XK_Control_L);
        ASSERT_TRUE(m.filter_entry->base.focused);
        press(XK_s);
        press(key);
        EXPECT_TRUE(m.list_view->base.focused);
        EXPECT_FALSE(m.filter_entry->base.focused);
        EXPECT_EQ(m.list_view->selected, 0);
        EXPECT_TRUE(filter_shown(m));
        EXPECT_EQ(m.filter_entry->base.text, "s");
        // The list's own keys now: Down moves its selection.
        press(XK_Down);
        EXPECT_EQ(m.list_view->selected, 1);
    }
}

// Tab selects all of "Top:", shown in the selection's blue while it has the
// keys; without them it shows none, and Tab back shows it again.
TEST_F(WindowEdges, TopShowsItsSelectionOnlyWithTheFocus) {
    MainWindow& m = main_window();
    const Widget& entry = m.top_entry->base;
    const Grab before = picture(entry);
    press(XK_Tab);
    ASSERT_TRUE(entry.focused);
    EXPECT_GT(picture(entry).count(entry.left, entry.top, entry.right - 1, entry.bottom - 1,
                                   selectionBlue),
              0);
    press(XK_Tab);
    ASSERT_FALSE(entry.focused);
    EXPECT_NE(m.top_entry->anchor, m.top_entry->caret) << "still selected, only not shown";
    EXPECT_TRUE(picture(entry) == before);
    press(XK_ISO_Left_Tab, XK_Shift_L);
    ASSERT_TRUE(entry.focused);
    EXPECT_GT(picture(entry).count(entry.left, entry.top, entry.right - 1, entry.bottom - 1,
                                   selectionBlue),
              0);
}
