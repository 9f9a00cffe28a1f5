// The question and the details window at the window's scale, on a private
// X server large enough for scale 4: their sizes against the ones at scale
// 1, every line and caption read back whole from the window's pixels, and
// a resize laying them out again. Each case runs in a process of its own,
// for the scale is set once in a process.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/process_windows.h"
#include "shell/themes.h"
#include "support/app_window.h"
#include "support/canvas.h"
#include "support/xvfb.h"
#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"

namespace {

// What the two windows are at scale 1 (no theme), for a details window of
// one-line fields and two rows of buttons, and the question below.
constexpr int details_width_1x = 640, details_height_1x = 466;  // 17 lines
constexpr int confirm_width_1x = 474, confirm_height_1x = 102;  // one line
constexpr const char* question =
    "End process 4242 (sleep), started 2026-12-22 03:09:43, owned by alice?";
// Long enough to wrap at the buttons' width at every scale.
constexpr const char* long_question =
    "Kill process 4242 (a-long-running-name), started 2026-12-22 03:09:43, owned by "
    "someone-with-a-long-name?";

ProcessDetails sample_details() {
    ProcessDetails d;
    d.pid = 4242;
    d.parent_pid = 1;
    d.parent_name = "systemd";
    d.uid = 1000;
    d.user_name = "alice";
    d.state_text = "S (sleeping)";
    d.state_meaning = "sleeping until something wakes it: a signal wakes it";
    d.ancestry = "1 (systemd)";
    d.children = 2;
    d.unit = "user@1000.service";
    d.started = "2026-12-22 03:09:43";
    d.age_text = "02h 11m";
    d.cpu_text = "0:01.25";
    d.resident_text = "12.3 MiB";
    d.threads = 4;
    d.nice = 0;
    d.command_line = "sleep 600";
    d.executable = "/usr/bin/sleep";
    d.working_dir = "/home/alice";
    return d;
}

struct DialogCase {
    double scale;
    const char* theme;        // nullptr: none, the flat look
    int screen_width = 4000;  // narrower than a long question at the scale, or not
};

void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.scale << (c.theme != nullptr ? c.theme : "");
}

class DialogsAtScale : public testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override {
        const DialogCase& c = GetParam();
        applyScale(c.scale);
        CommonOptions options;
        if (c.theme != nullptr) {
            const std::optional<int> index = find_theme(c.theme);
            ASSERT_TRUE(index.has_value());
            options.theme = toolkit_theme = &builtin_themes[*index];
            apply_rounded_look(toolkit_theme);
        }
        std::string error;
        ASSERT_TRUE(startXServer(24, server, error, c.screen_width, 2400)) << error;
        display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        ASSERT_TRUE(showAppWindow(display, options));
        pump();
    }
    void TearDown() override {
        if (display != nullptr) {
            close_process_window(w, PointerRoot);
            XCloseDisplay(display);
        }
        stopXServer(server);
    }

    // Everything the server sends, to the dialog or else to the main window.
    void pump() {
        for (;;) {
            XSync(display, False);
            if (XPending(display) == 0) return;
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (handle_process_window_event(w, e) == ProcessWindowEvent::not_its)
                    handle_event(e, wmDelete);
            }
        }
    }

    // The dialog as the server shows it, drawn whole.
    Grab shown() {
        pump();
        draw_process_window(w);
        XSync(display, False);
        return grabPixels(display, w.dialog.window, 0, 0, w.width, w.height);
    }

    Style style() { return lookupStyle(main_window().style_list, ""); }
    Rgb background() {
        return toolkit_theme != nullptr ? toolkit_theme->colors[slotBackground]
                                        : Rgb{255, 255, 255};
    }

    // Every line in its label's box and every caption in its button, each as
    // wide and as tall as the same text drawn on its own: nothing cut,
    // nothing missing.
    void expectEveryTextWhole(const Grab& g) {
        ASSERT_TRUE(g.ok());
        const Style s = style();
        ASSERT_NE(s.font, nullptr);
        ASSERT_FALSE(w.labels.empty());
        for (const Label& label : w.labels) {
            const Widget& b = label.base;
            SCOPED_TRACE(b.text);
            EXPECT_GE(b.left, 0);
            EXPECT_LE(b.right, w.width);
            EXPECT_LE(b.bottom, w.height);
            const InkBox want = inkOfText(display, main_window().gc, main_window().style_list,
                                          s.font, b.text, s.textRgb, background());
            const InkBox seen =
                inkBounds(g, b.left, b.top, b.right, b.bottom, s.textRgb, background());
            ASSERT_FALSE(seen.empty()) << "no ink";
            EXPECT_EQ(seen.width(), want.width());
            EXPECT_EQ(seen.height(), want.height());
        }
        // Clear of the button's edge and its focus frame.
        const int frame = 4 + 2 * std::max(1, scaled(1));
        for (const Button& button : w.buttons) {
            const Widget& b = button.base;
            SCOPED_TRACE(b.text);
            EXPECT_GE(b.left, 0);
            EXPECT_LE(b.right, w.width);
            EXPECT_LE(b.bottom, w.height);
            const InkBox want = inkOfText(display, main_window().gc, main_window().style_list,
                                          s.font, b.text, s.textRgb, s.fillRgb);
            const InkBox seen = inkBounds(g, b.left + frame, b.top + frame, b.right - frame,
                                          b.bottom - frame, s.textRgb, s.fillRgb);
            ASSERT_FALSE(seen.empty()) << "no ink";
            EXPECT_EQ(seen.width(), want.width());
            EXPECT_EQ(seen.height(), want.height());
        }
    }

    // The window's size as the server has it and as its least size.
    void expectSize(int width, int height) {
        Window root = None;
        int x = 0, y = 0;
        unsigned gw = 0, gh = 0, border = 0, depth = 0;
        ASSERT_TRUE(
            XGetGeometry(display, w.dialog.window, &root, &x, &y, &gw, &gh, &border, &depth));
        EXPECT_EQ(int(gw), width);
        EXPECT_EQ(int(gh), height);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(XGetWMNormalHints(display, w.dialog.window, &hints, &supplied), 0);
        EXPECT_EQ(hints.min_width, width);
        EXPECT_EQ(hints.min_height, height);
    }

    void resize(int width, int height) {
        // At the screen's corner, where the larger size still lies on it.
        XMoveResizeWindow(display, w.dialog.window, 0, 0, unsigned(width), unsigned(height));
        pump();
        ASSERT_EQ(w.width, width);
        ASSERT_EQ(w.height, height);
    }

    XServer server;
    Display* display = nullptr;
    Atom wmDelete = None;
    ProcessWindow w;
};

const auto ignore_choice = [](int, Time) {};

// Both windows at the scale: about that many times their size at scale 1
// (the question's width follows its text), and every text whole.
TEST_P(DialogsAtScale, SizedByTheScaleWithEveryTextWhole) {
    const double s = GetParam().scale;
    ASSERT_TRUE(
        open_details_window(sample_details(), false, main_window().window, w, ignore_choice));
    {
        SCOPED_TRACE("details");
        EXPECT_EQ(w.labels.size(), 17u);
        EXPECT_NEAR(w.width, details_width_1x * s, 0.02 * details_width_1x * s);
        EXPECT_NEAR(w.height, details_height_1x * s, 0.02 * details_height_1x * s);
        expectSize(w.width, w.height);
        expectEveryTextWhole(shown());
    }
    close_process_window(w);
    ASSERT_TRUE(open_confirm_window(question, "End process", "graytop - end process 4242",
                                    main_window().window, w, ignore_choice));
    const int one_line_height = w.height;
    {
        SCOPED_TRACE("question");
        EXPECT_EQ(w.labels.size(), 1u);
        // Above scale 1 the text is an outline face, a little wider a
        // character than the fixed font that the scale-1 width is made of.
        EXPECT_GE(w.width, 0.8 * confirm_width_1x * s);
        EXPECT_LE(w.width, 1.4 * confirm_width_1x * s);
        EXPECT_NEAR(w.height, confirm_height_1x * s, 0.02 * confirm_height_1x * s);
        expectSize(w.width, w.height);
        expectEveryTextWhole(shown());
    }
    close_process_window(w);
    // A note (graytop's own row) stands on a line of its own under the question.
    const char* note = "This is graytop itself.";
    ASSERT_TRUE(open_confirm_window(question, "End process", "graytop - end process 4242",
                                    main_window().window, w, ignore_choice, note));
    {
        SCOPED_TRACE("question with a note");
        ASSERT_EQ(w.labels.size(), 2u);
        EXPECT_EQ(w.labels[0].base.text, question);
        EXPECT_EQ(w.labels[1].base.text, note);
        EXPECT_GE(w.labels[1].base.top, w.labels[0].base.bottom);
        EXPECT_EQ(w.height - one_line_height, widgetHeight(w.labels[0].base));
        expectSize(w.width, w.height);
        expectEveryTextWhole(shown());
    }
}

// A larger details window keeps its buttons at its bottom margin and
// "Close" at its right one, the rest where they were, and its lines as wide
// as the window gives; a narrower question wraps its text again, under
// which its buttons stay inside the window.
TEST_P(DialogsAtScale, AResizedWindowLaysItselfOutAgain) {
    ASSERT_TRUE(
        open_details_window(sample_details(), false, main_window().window, w, ignore_choice));
    shown();
    const int width = w.width, height = w.height;
    std::vector<Widget> before;
    for (const Button& b : w.buttons) before.push_back(b.base);
    const int grow_x = scaled(50), grow_y = scaled(40);
    resize(width + grow_x, height + grow_y);
    ASSERT_EQ(w.buttons.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].text);
        const Widget& now = w.buttons[i].base;
        EXPECT_EQ(widgetWidth(now), widgetWidth(before[i]));
        EXPECT_EQ(now.top, before[i].top + grow_y);
        EXPECT_EQ(now.left, before[i].left + (i == details_close ? grow_x : 0));
    }
    for (const Label& label : w.labels) EXPECT_EQ(label.base.right, w.width - label.base.left);
    expectEveryTextWhole(shown());
    close_process_window(w);

    ASSERT_TRUE(open_confirm_window(long_question, "Kill process", "graytop - kill process 4242",
                                    main_window().window, w, ignore_choice));
    shown();
    // One line, or two where the screen is too narrow for the scale's face.
    const size_t lines = w.labels.size();
    ASSERT_GE(lines, 1u);
    const int margin = w.width - w.buttons[confirm_cancel].base.right;
    const int buttons = w.buttons[confirm_cancel].base.right - w.buttons[confirm_act].base.left;
    // Some way narrower, never narrower than the buttons take, and high
    // enough for four lines.
    resize(std::max(2 * margin + buttons, w.width * 3 / 5),
           w.height + 3 * widgetHeight(w.labels[0].base));
    // More lines than it opened with; at least as many where two were
    // already the narrowest its buttons allow.
    if (lines == 1)
        EXPECT_GT(w.labels.size(), lines);
    else
        EXPECT_GE(w.labels.size(), lines);
    for (const Label& label : w.labels) EXPECT_LE(label.base.right, w.width);
    std::string joined;
    for (const Label& label : w.labels) joined += (joined.empty() ? "" : " ") + label.base.text;
    EXPECT_EQ(joined, long_question);
    for (const Button& button : w.buttons) {
        EXPECT_GE(button.base.top, w.labels.back().base.bottom);
        EXPECT_GE(button.base.left, 0);
    }
    EXPECT_EQ(w.buttons[confirm_cancel].base.right, w.width - margin);
    EXPECT_EQ(w.buttons[confirm_act].base.left, w.width - margin - buttons);
    expectEveryTextWhole(shown());
}

INSTANTIATE_TEST_SUITE_P(Scales, DialogsAtScale,
                         testing::Values(DialogCase{1, nullptr}, DialogCase{1.5, nullptr},
                                         DialogCase{2, nullptr}, DialogCase{4, nullptr},
                                         DialogCase{1, "nord"}, DialogCase{2, "nord"}),
                         [](const testing::TestParamInfo<DialogCase>& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "scale%d%s",
                                           int(info.param.scale * 10),
                                           info.param.theme != nullptr ? "_nord" : "");
                             return std::string(name);
                         });

}  // namespace

namespace {

// The same windows on a screen narrower than a long question at scale 2.
class DialogsOnANarrowScreen : public DialogsAtScale {};

// A question longer than the screen is wide wraps within the screen,
// every text of it whole.
TEST_P(DialogsOnANarrowScreen, ALongQuestionStaysOnTheScreen) {
    const std::string question =
        "Send SIGKILL to process 4242 (a-long-running-name), started 2026-12-22 03:09:43, "
        "owned by someone-with-a-long-name?";
    ASSERT_TRUE(open_confirm_window(question, "Send SIGKILL", "graytop - signal process 4242",
                                    main_window().window, w, ignore_choice));
    shown();
    EXPECT_LE(w.width, GetParam().screen_width);
    EXPECT_GE(w.labels.size(), 2u);
    expectEveryTextWhole(shown());
}

INSTANTIATE_TEST_SUITE_P(Scales, DialogsOnANarrowScreen,
                         testing::Values(DialogCase{2, nullptr, 1280}));

}  // namespace
