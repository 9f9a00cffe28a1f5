// Acting on a row of the window with real keys and clicks (XTEST) on the
// private X server: a real child ended through Delete and the question, or
// killed from the menu; Cancel, Escape and the close send nothing; a pid
// taken by another process after the snapshot gets nothing; the details
// window; the copies read back by xclip; the in-window filter.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/app_options.h"
#include "app/desktop_pids.h"
#include "app/proc/process_details.h"
#include "app/proc/process_family.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/proc/process_signal.h"
#include "app/proc/console_table.h"
#include "app/proc/snapshot.h"
#include "app/proc/users.h"
#include "app/process_windows.h"
#include "app/row_actions.h"
#include "support/app_window.h"
#include "support/as_user.h"
#include "support/canvas.h"
#include "support/child.h"
#include "support/dropped_child.h"
#include "support/fake_proc.h"
#include "support/files.h"
#include "support/openbox.h"
#include "support/process_tree.h"
#include "support/pid_choice.h"
#include "support/reap.h"
#include "support/sleepers.h"
#include "support/xserver.h"
#include "toolkit/widgets/focus.h"

namespace {

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void sleep_ms(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Ends the child pid and starts a new sleep on its pid (clone3 with set_tid;
// root may choose it), a clock tick later so that its start time differs.
pid_t recycle(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    if (!reapWithin(pid, 5.0, status)) return -1;
    sleep_ms(30);
    return startSleeperOn(pid, "60");
}

class RowActionsTest : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        ASSERT_TRUE(showAppWindow(display));
        pump();
        // The keys go where the pointer is when no window manager gives them.
        fakeMotion(100, 20);
        XSetInputFocus(display, main_window().window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    void TearDown() override {
        for (pid_t pid : children) {
            if (stillRunning(pid)) endChild(pid);
        }
        if (display == nullptr) return;
        close_row_action_windows();
        XCloseDisplay(display);
    }

    void pump() { pumpAppEvents(display, wmDelete); }

    // Pumps until done() holds, handing the loop's signal wait its turn too.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 3.0) {
        const double end = now_seconds() + seconds;
        while (now_seconds() < end) {
            pump();
            finish_signal_wait();
            if (done()) return true;
            sleep_ms(5);
        }
        return done();
    }

    void fakeMotion(int x, int y) {
        windowToRoot(display, x, y, x, y);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    }

    // A key with modifiers held, through XTEST, then everything it caused.
    void key(KeySym keysym, std::vector<KeySym> modifiers = {}) {
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display, keysym);
        ASSERT_NE(code, 0) << "no key for " << XKeysymToString(keysym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), False, CurrentTime);
        XSync(display, False);
        pump();
        sleep_ms(20);
        pump();
    }

    void typeText(const std::string& text) {
        for (char c : text) {
            if (c == ' ')
                key(XK_space);
            else if (std::isupper(static_cast<unsigned char>(c)))
                key(XStringToKeysym(std::string(1, char(std::tolower(c))).c_str()), {XK_Shift_L});
            else
                key(XStringToKeysym(std::string(1, c).c_str()));
        }
    }

    // A sleeper child, and the window's live snapshot filtered down to it.
    pid_t startListedSleeper() {
        std::string seconds = "7";
        seconds += std::to_string(getpid()) + std::to_string(children.size());
        const pid_t pid = startSleeper(seconds);
        if (pid < 0) return -1;
        children.push_back(pid);
        app_options().filter = "sleep " + seconds;
        take_live_snapshot();
        pump();
        return pid;
    }

    // count sleepers of one command line, and the window's live snapshot
    // filtered down to them: their pids in the list's order.
    std::vector<pid_t> startListedSleepers(size_t count) {
        const std::string argv0 =
            "graytop-rows-" + std::to_string(getpid()) + "-" + std::to_string(children.size());
        for (size_t i = 0; i < count; ++i) {
            const pid_t pid = startSleeper("60", argv0);
            if (pid < 0) return {};
            children.push_back(pid);
        }
        app_options().filter = argv0 + " ";
        take_live_snapshot();
        pump();
        return listedPids();
    }

    std::vector<pid_t> listedPids() {
        std::vector<pid_t> pids;
        for (const std::vector<std::string>& row : list().rows)
            pids.push_back(pid_t(std::stol(row[pid_column])));
        return pids;
    }

    bool listed(pid_t pid) {
        const std::vector<pid_t> pids = listedPids();
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    }

    // The status line ends with "; " and outcome.
    void expectStatusEndsWith(const std::string& outcome) {
        const std::string status = statusText();
        ASSERT_GE(status.size(), outcome.size() + 2) << status;
        EXPECT_EQ(status.substr(status.size() - outcome.size() - 2), "; " + outcome);
    }

    // The point of the list's row at index (scrolled to the top).
    void rowPoint(int index, int& x, int& y) {
        firstRow(x, y);
        y += index * list().rowHeight;
    }

    ListView& list() { return *main_window().list_view; }
    std::string statusText() { return main_window().status_label->base.text; }

    // The point of the list's first row.
    void firstRow(int& x, int& y) {
        const ListView& v = list();
        x = v.base.left + 30;
        y = v.base.top + v.headerHeight + 2 + v.rowHeight / 2;
    }

    void waitConfirm() {
        ASSERT_TRUE(pumpUntil([] { return confirm_window_open(); }));
        // Mapped and holding the keys.
        ASSERT_TRUE(pumpUntil([this] {
            Window focus = None;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            return focus == confirm_window();
        }));
    }

    std::string windowName(Window w) {
        char* name = nullptr;
        std::string text;
        if (XFetchName(display, w, &name) && name != nullptr) text = name;
        if (name != nullptr) XFree(name);
        return text;
    }

    // What xclip reads of selection as target, while the window answers it.
    std::string xclipRead(const char* selection, const char* target) {
        Child child;
        EXPECT_TRUE(startChild({"/usr/bin/xclip", "-o", "-selection", selection, "-t", target},
                               displayEnvironment(), child));
        const double end = now_seconds() + 5.0;
        while (now_seconds() < end) {
            pump();
            siginfo_t info{};
            // Ended, not reaped yet: waitChild collects it.
            if (waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == child.pid)
                break;
            sleep_ms(5);
        }
        const ChildResult result = waitChild(child, 0.5);
        EXPECT_FALSE(result.timedOut) << "xclip did not end";
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }

    // Whether the clipboard's owner answers another client's request made at
    // time: not one from before it took the clipboard.
    bool clipboardAnswersAt(Time time) {
        Display* other = openTestDisplay();
        EXPECT_NE(other, nullptr);
        if (other == nullptr) return false;
        const Window w =
            XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False),
                          XInternAtom(other, "UTF8_STRING", False),
                          XInternAtom(other, "GRAYTOP_TEST", False), w, time);
        XFlush(other);
        bool notified = false, answered = false;
        pumpUntil([&] {
            while (XPending(other) > 0) {
                XEvent e;
                XNextEvent(other, &e);
                if (e.type != SelectionNotify) continue;
                notified = true;
                answered = e.xselection.property != None;
            }
            return notified;
        });
        XCloseDisplay(other);
        EXPECT_TRUE(notified);
        return answered;
    }

    Display* display = nullptr;
    Atom wmDelete = None;
    std::vector<pid_t> children;
};

// Delete, then the question: End is one Tab from Cancel; the child ends by
// SIGTERM, and a live snapshot follows its end with the outcome in its
// status line.
TEST_F(RowActionsTest, DeleteAndConfirmEndsTheChildWithSigterm) {
    const pid_t pid = startListedSleeper();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(list().rows.size(), 1u);
    const ProcessInfo* row = selected_process();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->pid, pid);
    const std::string started = row->started;

    key(XK_Delete);
    waitConfirm();
    EXPECT_EQ(windowName(confirm_window()), "graytop - end process " + std::to_string(pid));
    const std::string question = "End process " + std::to_string(pid) + " (sleep), started " +
                                 started + ", owned by root?";
    EXPECT_EQ(confirm_question(), question);
    key(XK_Tab);
    const double sent_at = now_seconds();
    key(XK_Return);
    EXPECT_FALSE(confirm_window_open());

    int status = 0;
    ASSERT_TRUE(reapWithin(pid, 5.0, status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    const std::string outcome = "sent SIGTERM to " + std::to_string(pid) + " (sleep)";
    ASSERT_TRUE(pumpUntil([&] { return list().rows.empty(); }));
    EXPECT_LT(now_seconds() - sent_at, 1.5);
    EXPECT_EQ(statusText().substr(statusText().size() - outcome.size() - 2), "; " + outcome);
}

// Whatever a signal's outcome, a live snapshot follows: the ended
// process's row is gone and the selection is on the row that took its
// place (the last row at most). A selection on a process still listed
// stays on it, wherever that row now stands.
TEST_F(RowActionsTest, AfterASignalTheSelectionIsOnTheRowThatTookItsPlace) {
    struct Case {
        const char* what;
        int acted;              // the row whose process is ended, as listed before
        int selected;           // the row selected when the answer comes
        bool endsBeforeAnswer;  // killed between the question and the answer
        int want;               // the row, as listed before, selected after
    } cases[] = {
        {"ended between the question and the answer", 1, 1, true, 2},
        {"sent SIGTERM to a middle row", 2, 2, false, 3},
        {"sent SIGTERM to the last row", 3, 3, false, 2},
        {"sent from the details window, another row selected", 0, 2, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<pid_t> pids = startListedSleepers(4);
        ASSERT_EQ(pids.size(), 4u);
        const pid_t acted = pids[size_t(c.acted)];
        key(XK_Home);
        for (int i = 0; i < c.acted; ++i) key(XK_Down);
        ASSERT_EQ(selected_process()->pid, acted);
        if (c.selected != c.acted) {
            key(XK_Return);
            ASSERT_TRUE(pumpUntil([] { return details_window_open(); }));
            XSetInputFocus(display, main_window().window, RevertToParent, CurrentTime);
            for (int i = c.acted; i < c.selected; ++i) key(XK_Down);
            XSetInputFocus(display, details_window(), RevertToParent, CurrentTime);
            XSync(display, False);
            key(XK_Tab);  // Close -> End process
            key(XK_Return);
        } else {
            key(XK_Delete);
        }
        waitConfirm();
        int status = 0;
        if (c.endsBeforeAnswer) {
            kill(acted, SIGKILL);
            ASSERT_TRUE(reapWithin(acted, 5.0, status));
        }
        key(XK_Tab);
        key(XK_Return);
        // A child is listed as a zombie until it is reaped.
        if (!c.endsBeforeAnswer) {
            ASSERT_TRUE(reapWithin(acted, 5.0, status));
        }
        ASSERT_TRUE(pumpUntil([&] { return list().rows.size() == 3; }));
        EXPECT_FALSE(listed(acted));
        ASSERT_NE(selected_process(), nullptr);
        EXPECT_EQ(selected_process()->pid, pids[size_t(c.want)]);
        expectStatusEndsWith(c.endsBeforeAnswer
                                 ? "process " + std::to_string(acted) +
                                       " has ended; nothing was sent"
                                 : "sent SIGTERM to " + std::to_string(acted) + " (sleep)");
        close_row_action_windows();
    }
}

// Keys that move the selection or act on its row leave PRIMARY with xclip,
// which holds what the user selected elsewhere; a click on a row takes it
// with that row's command line, and xclip, no longer its owner, ends.
TEST_F(RowActionsTest, OnlyAClickOnARowTakesPrimary) {
    const std::vector<pid_t> pids = startListedSleepers(3);
    ASSERT_EQ(pids.size(), 3u);
    const std::string held = "selected in a terminal";
    const std::string file = makeScratchDir("graytop-primary") + "/held";
    writeFile(file, held);
    Child holder;
    ASSERT_TRUE(startChild({"/usr/bin/xclip", "-quiet", "-selection", "primary", "-i", file},
                           displayEnvironment(), holder));
    ASSERT_TRUE(pumpUntil(
        [&] {
            const Window owner = XGetSelectionOwner(display, XA_PRIMARY);
            return owner != None && owner != main_window().window;
        },
        5.0));
    struct Key {
        KeySym keysym;
        std::vector<KeySym> modifiers;
    } keys[] = {{XK_Down, {}}, {XK_Down, {}},  {XK_Up, {}},    {XK_End, {}},
                {XK_Home, {}}, {XK_Next, {}},  {XK_Prior, {}}, {XK_c, {XK_Control_L}},
                {XK_Menu, {}}, {XK_Escape, {}}};
    for (const Key& k : keys) {
        SCOPED_TRACE(XKeysymToString(k.keysym));
        key(k.keysym, k.modifiers);
        EXPECT_EQ(xclipRead("primary", "UTF8_STRING"), held);
    }
    int x = 0, y = 0;
    rowPoint(2, x, y);
    fakeClick(display, x, y);
    pump();
    ASSERT_EQ(selected_process()->pid, pids[2]);
    EXPECT_EQ(xclipRead("primary", "UTF8_STRING"), process_command_line(*selected_process()));
    const ChildResult ended = waitChild(holder, 5.0);
    EXPECT_FALSE(ended.timedOut) << "xclip still holds PRIMARY";
}

// End or Kill on graytop's own row asks with a second line that says so.
TEST_F(RowActionsTest, TheQuestionOnGraytopsOwnRowSaysSo) {
    app_options().filter.clear();
    setText(*main_window().top_entry, "100000");
    take_live_snapshot();
    pump();
    const std::vector<pid_t> pids = listedPids();
    const auto own = std::find(pids.begin(), pids.end(), getpid());
    ASSERT_NE(own, pids.end());
    selectRow(list(), int(own - pids.begin()));
    const ProcessInfo* row = selected_process();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->pid, getpid());
    for (const auto& [modifiers, verb] : {std::pair{std::vector<KeySym>{}, "End"},
                                          std::pair{std::vector<KeySym>{XK_Shift_L}, "Kill"}}) {
        SCOPED_TRACE(verb);
        key(XK_Delete, modifiers);
        waitConfirm();
        EXPECT_EQ(confirm_question(), std::string(verb) + " process " + std::to_string(getpid()) +
                                          " (" + row->command + "), started " + row->started +
                                          ", owned by root? This is graytop itself.");
        key(XK_Escape);
        EXPECT_FALSE(confirm_window_open());
    }
    // And so does a signal from "Send signal".
    ASSERT_TRUE(run_signal_action(SIGUSR1, CurrentTime));
    waitConfirm();
    EXPECT_EQ(confirm_question(), "Send SIGUSR1 to process " + std::to_string(getpid()) + " (" +
                                      row->command + "), started " + row->started +
                                      ", owned by root? This is graytop itself.");
    key(XK_Escape);
}

// A filter's text leaves graytop's own process out though its command line
// holds the text, as pgrep leaves itself out; --user alone does not, and
// neither does the "Filter:" entry once emptied.
TEST_F(RowActionsTest, AFilterLeavesGraytopItselfOut) {
    const std::string command_line = readFile("/proc/self/cmdline");
    const std::string own_path = command_line.substr(0, command_line.find('\0'));
    ASSERT_FALSE(own_path.empty());
    // A sleeper named as graytop is: every filter here lists it.
    const pid_t namesake = startSleeper("60", own_path);
    ASSERT_GT(namesake, 0);
    children.push_back(namesake);
    setText(*main_window().top_entry, "100000");
    struct Case {
        const char* what;
        std::string text;
        bool byRoot;
        bool listed;
    } cases[] = {
        {"--filter with its command line", own_path, false, false},
        {"--user root", "", true, true},
        {"--user root and --filter", own_path, true, false},
        {"neither", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_options().filter = c.text;
        app_options().by_user = c.byRoot;
        app_options().user_uid = 0;
        take_live_snapshot();
        pump();
        EXPECT_EQ(listed(getpid()), c.listed);
        EXPECT_TRUE(listed(namesake));
    }
    const std::string& text = own_path;
    for (const auto& [typed, shown] : {std::pair{text, false}, std::pair{std::string(), true}}) {
        SCOPED_TRACE("Filter: '" + typed + "'");
        set_filter_text(typed);
        EXPECT_EQ(listed(getpid()), shown);
        EXPECT_TRUE(listed(namesake));
    }
    take_live_snapshot();
    EXPECT_TRUE(listed(getpid()));
    app_options().by_user = false;
}

// The question's text names what the user saw, and its Cancel holds the focus.
TEST_F(RowActionsTest, QuestionNamesTheProcessAndCancelHoldsTheFocus) {
    const pid_t pid = startListedSleeper();
    ASSERT_GT(pid, 0);
    for (const auto& [keys, verb] : {std::pair{std::vector<KeySym>{}, "end"},
                                     std::pair{std::vector<KeySym>{XK_Shift_L}, "kill"}}) {
        SCOPED_TRACE(verb);
        key(XK_Delete, keys);
        waitConfirm();
        ASSERT_TRUE(pumpUntil([] { return confirm_window_open(); }));
        XSync(display, False);
        pump();
        EXPECT_EQ(windowName(confirm_window()),
                  "graytop - " + std::string(verb) + " process " + std::to_string(pid));
        key(XK_Escape);
        EXPECT_FALSE(confirm_window_open());
    }
    EXPECT_TRUE(stillRunning(pid));
}

// A process that changed its uid without exec has root's /proc entry: the
// question names the owner its status file gives, as ps does.
TEST_F(RowActionsTest, QuestionNamesTheOwnerThatTheStatusGives) {
    const std::string name = "drop" + std::to_string(getpid());
    DroppedChild child(name.c_str(), 65534);
    ASSERT_GT(child.pid, 0);
    app_options().filter = name;
    take_live_snapshot();
    pump();
    const ProcessInfo* row = selected_process();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->pid, child.pid);
    key(XK_Delete);
    waitConfirm();
    EXPECT_EQ(confirm_question(), "End process " + std::to_string(child.pid) + " (" + name +
                                      "), started " + std::string(row->started) +
                                      ", owned by nobody?");
    key(XK_Escape);
    EXPECT_FALSE(confirm_window_open());
    EXPECT_TRUE(stillRunning(child.pid));
}

// A second question (Kill, asked from the main window) while the first (End)
// is open replaces it: the first window is destroyed, not left behind.
TEST_F(RowActionsTest, ASecondQuestionReplacesTheFirst) {
    const pid_t pid = startListedSleeper();
    ASSERT_GT(pid, 0);
    key(XK_Delete);
    waitConfirm();
    const Window first = confirm_window();
    XSetInputFocus(display, main_window().window, RevertToParent, CurrentTime);
    key(XK_Delete, {XK_Shift_L});
    waitConfirm();
    EXPECT_NE(confirm_window(), first);
    const std::string end_title = "graytop - end process " + std::to_string(pid);
    const std::string kill_title = "graytop - kill process " + std::to_string(pid);
    EXPECT_EQ(windowName(confirm_window()), kill_title);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count));
    int questions = 0;
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_NE(children[i], first) << "the first question's window is left";
        const std::string name = windowName(children[i]);
        questions += name == end_title || name == kill_title;
    }
    if (children != nullptr) XFree(children);
    EXPECT_EQ(questions, 1);
    key(XK_Escape);
    EXPECT_FALSE(confirm_window_open());
    EXPECT_TRUE(stillRunning(pid));
}

// Every way out of the question but its act button sends nothing.
TEST_F(RowActionsTest, CancelEscapeAndCloseSendNothing) {
    const pid_t pid = startListedSleeper();
    ASSERT_GT(pid, 0);
    struct Way {
        const char* name;
        std::function<void()> act;
    };
    const Way ways[] = {
        {"Return on Cancel", [this] { key(XK_Return); }},
        {"space on Cancel", [this] { key(XK_space); }},
        {"Tab twice, Return",
         [this] {
             key(XK_Tab);
             key(XK_Tab);
             key(XK_Return);
         }},
        {"Shift+Tab twice, Return",
         [this] {
             key(XK_Tab, {XK_Shift_L});
             key(XK_Tab, {XK_Shift_L});
             key(XK_Return);
         }},
        {"Escape", [this] { key(XK_Escape); }},
        {"Escape in the main window",
         [this] {
             XSetInputFocus(display, main_window().window, RevertToParent, CurrentTime);
             key(XK_Escape);
         }},
        {"the window manager's close",
         [this] {
             XEvent e{};
             e.xclient.type = ClientMessage;
             e.xclient.window = confirm_window();
             e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
             e.xclient.format = 32;
             e.xclient.data.l[0] = long(wmDelete);
             XSendEvent(display, confirm_window(), False, NoEventMask, &e);
             XSync(display, False);
             pump();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string before = statusText();
        key(XK_Delete, {XK_Shift_L});
        waitConfirm();
        way.act();
        EXPECT_FALSE(confirm_window_open());
        sleep_ms(30);
        EXPECT_TRUE(stillRunning(pid));
        EXPECT_EQ(statusText(), before);
    }
}

// The menu from a right-click: Kill, then yes, ends the child by SIGKILL.
TEST_F(RowActionsTest, MenuKillEndsTheChildWithSigkill) {
    const pid_t pid = startListedSleeper();
    ASSERT_GT(pid, 0);
    int x = 0, y = 0;
    firstRow(x, y);
    fakeClick(display, x, y, 3);
    ASSERT_TRUE(pumpUntil([] { return row_menu_open(); }));
    key(XK_Down);  // Details
    key(XK_Down);  // End process
    key(XK_Down);  // Kill process
    key(XK_Return);
    EXPECT_FALSE(row_menu_open());
    waitConfirm();
    EXPECT_EQ(windowName(confirm_window()), "graytop - kill process " + std::to_string(pid));
    key(XK_Tab);
    key(XK_Return);
    int status = 0;
    ASSERT_TRUE(reapWithin(pid, 5.0, status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

// A pid another process took after the snapshot, before the key (no
// question is asked) or between the question and the yes (which sends
// nothing): the status line says so after the live snapshot that follows,
// whose list no longer holds the row, and the new process runs on.
TEST_F(RowActionsTest, RecycledPidAfterTheSnapshotGetsNothing) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "between the question and the answer" : "before the key");
        const pid_t pid = startListedSleeper();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(list().rows.size(), 1u);
        if (!asked) {
            ASSERT_EQ(recycle(pid), pid) << std::strerror(errno);
        }
        key(XK_Delete);
        if (asked) {
            waitConfirm();
            ASSERT_EQ(recycle(pid), pid) << std::strerror(errno);
            key(XK_Tab);
            key(XK_Return);
        }
        EXPECT_FALSE(confirm_window_open());
        const std::string outcome =
            "; process " + std::to_string(pid) + " has ended; nothing was sent";
        ASSERT_GE(statusText().size(), outcome.size());
        EXPECT_EQ(statusText().substr(statusText().size() - outcome.size()), outcome);
        EXPECT_EQ(statusText().rfind("graytop: 0 matching of ", 0), 0u) << statusText();
        EXPECT_TRUE(list().rows.empty());
        sleep_ms(30);
        EXPECT_TRUE(stillRunning(pid));
    }
}

// Return or the Menu key on a row whose pid a new process took after the
// snapshot: no details window and no menu, for they would be another
// process's; a live snapshot follows, without the row.
TEST_F(RowActionsTest, DetailsAndMenuOfARecycledPidAreNotShown) {
    for (const KeySym k : {KeySym(XK_Return), KeySym(XK_Menu)}) {
        SCOPED_TRACE(XKeysymToString(k));
        const pid_t pid = startListedSleeper();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(list().rows.size(), 1u);
        ASSERT_EQ(recycle(pid), pid) << std::strerror(errno);
        key(k);
        EXPECT_FALSE(details_window_open());
        EXPECT_FALSE(row_menu_open());
        expectStatusEndsWith("process " + std::to_string(pid) + " has ended");
        EXPECT_TRUE(list().rows.empty());
        EXPECT_TRUE(stillRunning(pid));
    }
}

// Return, or a double click, opens the details window: a dialog of the main
// window titled for the pid, showing /proc's fields; the main window goes on
// meanwhile; Escape closes it. A process that ends while it is open leaves
// it as it was read, and its End sends nothing.
TEST_F(RowActionsTest, DetailsWindowShowsTheProcessAndOutlivesIt) {
    const pid_t pid = startListedSleeper();
    ASSERT_GT(pid, 0);
    key(XK_Return);
    ASSERT_TRUE(pumpUntil([] { return details_window_open(); }));
    const Window details = details_window();
    EXPECT_EQ(windowName(details), "graytop - process " + std::to_string(pid));
    Window owner = None;
    ASSERT_TRUE(XGetTransientForHint(display, details, &owner));
    EXPECT_EQ(owner, main_window().window);

    ProcessDetails read;
    std::string message;
    ASSERT_TRUE(read_process_details(pid, read, message)) << message;
    const std::vector<std::string> lines = details_lines(read, 600);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PID: " + std::to_string(pid)), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "User: root (uid 0)"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Executable: /usr/bin/sleep"), lines.end());
    EXPECT_EQ(lines.back().rfind("Command line: sleep 7", 0), 0u) << lines.back();

    // The main window still takes its events: Refresh draws a frame. The
    // details window goes to the screen's right edge, off the button.
    XMoveWindow(display, details, DisplayWidth(display, DefaultScreen(display)) - 660, 0);
    XSync(display, False);
    pump();
    const unsigned long frames = main_window().frames_drawn;
    const Widget& refresh = main_window().refresh_button->base;
    bind_main_window_actions();
    fakeClick(display, (refresh.left + refresh.right) / 2, (refresh.top + refresh.bottom) / 2);
    ASSERT_TRUE(pumpUntil([&] { return main_window().frames_drawn > frames; }));
    EXPECT_TRUE(details_window_open());

    // Ended meanwhile: the window stays, its End sends nothing, and the
    // live snapshot that follows lists no row for it.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_TRUE(reapWithin(pid, 5.0, status));
    XSetInputFocus(display, details, RevertToParent, CurrentTime);
    XSync(display, False);
    key(XK_Tab);  // Close -> End process
    key(XK_Return);
    waitConfirm();
    key(XK_Tab);
    key(XK_Return);
    const std::string outcome =
        "; process " + std::to_string(pid) + " has ended; nothing was sent";
    ASSERT_GE(statusText().size(), outcome.size());
    EXPECT_EQ(statusText().substr(statusText().size() - outcome.size()), outcome);
    EXPECT_TRUE(list().rows.empty());
    ASSERT_TRUE(details_window_open());
    XSetInputFocus(display, details, RevertToParent, CurrentTime);
    XSync(display, False);
    key(XK_Escape);
    EXPECT_FALSE(details_window_open());

    // A double click on a live row opens it again.
    const pid_t second = startListedSleeper();
    ASSERT_GT(second, 0);
    int x = 0, y = 0;
    firstRow(x, y);
    fakeClick(display, x, y);
    fakeClick(display, x, y);
    ASSERT_TRUE(pumpUntil([] { return details_window_open(); }));
    EXPECT_EQ(windowName(details_window()), "graytop - process " + std::to_string(second));
}

// Ctrl+C copies the row as the console prints it; the menu copies the PID
// and the command line; a click on the row puts its command line in
// PRIMARY. xclip reads each back, as every text target.
TEST_F(RowActionsTest, CopiesAreReadBackFromTheSelections) {
    const pid_t pid = startListedSleeper();
    ASSERT_GT(pid, 0);
    const ProcessInfo* row = selected_process();
    ASSERT_NE(row, nullptr);
    const std::string line = process_row_text(*row);
    const std::vector<ProcessInfo>& rows = shown_snapshot().rows;
    EXPECT_EQ(process_table_text(rows, 1), process_table_text(rows, 0) + line + "\n");

    key(XK_c, {XK_Control_L});
    for (const char* target : {"UTF8_STRING", "STRING", "TEXT"})
        EXPECT_EQ(xclipRead("clipboard", target), line) << target;
    const std::string targets = xclipRead("clipboard", "TARGETS");
    for (const char* name : {"TARGETS", "UTF8_STRING", "STRING", "TEXT"})
        EXPECT_NE(targets.find(name), std::string::npos) << targets;
    const std::string command_line = process_command_line(*row);
    ASSERT_EQ(command_line.rfind("sleep 7", 0), 0u) << command_line;
    int x = 0, y = 0;
    firstRow(x, y);
    fakeClick(display, x, y);
    pump();
    EXPECT_EQ(xclipRead("primary", "UTF8_STRING"), command_line);
    sleep_ms(int(double_click_ms) + 50);  // the next click on the row is no double click

    // The menu from the keyboard: Menu opens it with Details highlighted.
    struct Copy {
        int downs;
        std::string want;
    } copies[] = {{6, std::to_string(pid)}, {7, command_line}};
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.want);
        key(XK_F10, {XK_Shift_L});
        ASSERT_TRUE(pumpUntil([] { return row_menu_open(); }));
        for (int i = 0; i < c.downs; ++i) key(XK_Down);
        key(XK_Return);
        EXPECT_EQ(xclipRead("clipboard", "UTF8_STRING"), c.want);
        // Taken at the time of the key that chose the item.
        EXPECT_TRUE(clipboardAnswersAt(CurrentTime));
        EXPECT_FALSE(clipboardAnswersAt(1));
    }

    // The details window's "Copy command line", one Shift+Tab from Close.
    key(XK_c, {XK_Control_L});
    key(XK_Return);
    ASSERT_TRUE(pumpUntil([] { return details_window_open(); }));
    XSetInputFocus(display, details_window(), RevertToParent, CurrentTime);
    XSync(display, False);
    key(XK_Tab, {XK_Shift_L});
    key(XK_Return);
    EXPECT_EQ(xclipRead("clipboard", "UTF8_STRING"), command_line);
    EXPECT_TRUE(details_window_open());
    EXPECT_FALSE(clipboardAnswersAt(1));
}

// Ctrl+F shows the entry with the keys; every key filters the last snapshot
// (no table is printed); Escape clears and hides it and the list, the status
// and the summary are again what they were.
TEST_F(RowActionsTest, FilterEntryFiltersEachKeyAndEscapeRestores) {
    app_options().filter.clear();
    take_live_snapshot();
    pump();
    const std::vector<std::vector<std::string>> rows = list().rows;
    const std::string status_before = statusText();
    const std::string summary_before = main_window().summary_label->base.text;
    ASSERT_FALSE(filter_shown(main_window()));

    key(XK_f, {XK_Control_L});
    ASSERT_TRUE(filter_shown(main_window()));
    EXPECT_TRUE(main_window().filter_entry->base.focused);
    typeText("sLeE");
    EXPECT_EQ(main_window().filter_entry->base.text, "sLeE");
    EXPECT_NE(statusText().find("; filter: sLeE"), std::string::npos) << statusText();
    // Every listed row holds the text, case aside, in its name or command line.
    for (size_t i = 0; i < list().rows.size(); ++i) {
        const ProcessInfo& p = shown_snapshot().rows[i];
        std::string hay = std::string(p.command) + " " + process_command_line(p) + " " +
                          (p.has_owner ? user_name(p.uid) : "");
        std::transform(hay.begin(), hay.end(), hay.begin(), ::tolower);
        EXPECT_NE(hay.find("slee"), std::string::npos) << hay;
    }
    // While shown it stands in the Tab order between "Show example data" and the list.
    key(XK_Tab);
    EXPECT_TRUE(list().base.focused);
    EXPECT_TRUE(filter_shown(main_window()));
    key(XK_Tab, {XK_Shift_L});
    EXPECT_TRUE(main_window().filter_entry->base.focused);
    key(XK_Tab, {XK_Shift_L});
    EXPECT_TRUE(main_window().example_button->base.focused);
    key(XK_Tab);
    ASSERT_TRUE(main_window().filter_entry->base.focused);
    key(XK_End);
    // Delete in the entry edits it and asks nothing.
    key(XK_Left);
    key(XK_Delete);
    EXPECT_EQ(main_window().filter_entry->base.text, "sLe");
    EXPECT_FALSE(confirm_window_open());

    key(XK_Escape);
    EXPECT_FALSE(filter_shown(main_window()));
    EXPECT_EQ(list().rows, rows);
    EXPECT_EQ(statusText(), status_before);
    EXPECT_EQ(main_window().summary_label->base.text, summary_before);

    // "/" from the list shows it again, empty.
    key(XK_slash);
    ASSERT_TRUE(filter_shown(main_window()));
    EXPECT_EQ(main_window().filter_entry->base.text, "");
    key(XK_Escape);
}

// Escape in the filter gives back today's window pixel for pixel at once,
// and the next snapshot's table byte for byte.
TEST_F(RowActionsTest, EscapeRestoresTheWindowAndTheTableExactly) {
    FakeProc proc;
    ASSERT_FALSE(proc.root.empty());
    proc.write("stat", "btime 1700000000\n");
    proc.process(1, "systemd", "0");
    proc.process(812, "sshd", "100");
    proc.commandLine(812, std::string("sshd: /usr/sbin/sshd -D\0", 24));
    proc.process(900, "bash", "200");
    app_options().filter.clear();
    const Window w = main_window().window;
    const int width = main_window().width, height = main_window().height;
    // A minute may turn between two snapshots and change AGE: then once more.
    bool same_table = false;
    for (int attempt = 0; attempt < 3 && !same_table; ++attempt) {
        take_live_snapshot(proc.root.c_str());
        pump();
        // sshd selected: the selection follows its process through the filter.
        // Down from the first row: the selection has followed sshd from the
        // attempt before, and Down alone would take it to bash.
        key(XK_Home);
        key(XK_Down);
        ASSERT_EQ(selected_process()->pid, 812);
        const std::string table = process_table_text(shown_snapshot().rows, 10);
        XSync(display, False);
        const std::vector<unsigned long> before = pixelValues(display, w, 0, 0, width, height);

        key(XK_f, {XK_Control_L});
        typeText("ss");
        ASSERT_EQ(list().rows.size(), 1u);
        key(XK_Escape);
        XSync(display, False);
        const std::vector<unsigned long> after = pixelValues(display, w, 0, 0, width, height);
        ASSERT_EQ(after.size(), before.size());
        int differing = 0, first = -1;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i] && differing++ == 0) first = int(i);
        EXPECT_EQ(differing, 0) << "first at " << first % width << "," << first / width;

        take_live_snapshot(proc.root.c_str());
        pump();
        same_table = process_table_text(shown_snapshot().rows, 10) == table;
    }
    EXPECT_TRUE(same_table);
}

// Odd filter texts, from --filter or pasted into the entry: the status line
// shows them harmlessly and stays a line; the entry drops control bytes as
// typing does; nothing matches a 4 KB text.
TEST_F(RowActionsTest, OddFilterTextsStayHarmless) {
    struct Case {
        const char* name;
        std::string text;
        bool from_option;
        const char* status_holds;
    } cases[] = {
        {"escape sequence by option", "\x1b[31mred", true, "filter: ?[31mred"},
        {"control bytes by option", std::string("a\x01\x7f\0b", 5), true, "filter: a"},
        {"4 KB by option", std::string(4096, 'x'), true, "graytop: 0 matching of "},
        // Once the entry has set a text, it stands in for --filter's.
        {"escape sequence pasted", "\x1b[31mred", false, "filter: [31mred"},
        {"4 KB pasted", std::string(4096, 'x'), false, "graytop: 0 matching of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.from_option) {
            app_options().filter = c.text;
            take_live_snapshot();
        } else {
            app_options().filter.clear();
            take_live_snapshot();
            key(XK_f, {XK_Control_L});
            ASSERT_TRUE(filter_shown(main_window()));
            ASSERT_TRUE(insertText(*main_window().filter_entry, c.text));
        }
        pump();
        const std::string status = statusText();
        EXPECT_NE(status.find(c.status_holds), std::string::npos) << status;
        EXPECT_LE(status.size(), 255u);
        for (char ch : status) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << int(ch);
        if (!c.from_option) {
            for (char ch : main_window().filter_entry->base.text) EXPECT_GE(ch, 0x20);
            key(XK_Escape);
            EXPECT_FALSE(filter_shown(main_window()));
        }
    }
}

// Example data and kernel threads: the signals are greyed, a key for them
// says why, and nothing is asked.
TEST_F(RowActionsTest, ExampleDataAndKernelThreadsAreNotSignalled) {
    load_example_data();
    pump();
    key(XK_Delete);
    EXPECT_FALSE(confirm_window_open());
    EXPECT_EQ(statusText(), "example data cannot be signalled");
    key(XK_Return);
    EXPECT_FALSE(details_window_open());
    // The menu greys Details, End and Kill: Down goes from nothing to Copy PID.
    key(XK_F10, {XK_Shift_L});
    ASSERT_TRUE(pumpUntil([] { return row_menu_open(); }));
    key(XK_Return);
    EXPECT_EQ(xclipRead("clipboard", "UTF8_STRING"), "1");

    app_options().filter = "kthreadd";
    take_live_snapshot();
    pump();
    const ProcessInfo* row = selected_process();
    if (row == nullptr || !row->kernel_thread) GTEST_SKIP() << "no kthreadd here";
    key(XK_Delete, {XK_Shift_L});
    EXPECT_FALSE(confirm_window_open());
    EXPECT_EQ(statusText(), "kernel threads cannot be signalled");
}

// A zombie (a child that has ended and whose parent, named name, does not
// collect it) stays listed, as ps lists it: End asks nothing and says so,
// and its menu opens with End and Kill greyed (Down goes from Details to
// Copy PID).
TEST_F(RowActionsTest, AZombieStaysListedWithEndAndKillGreyed) {
    const std::string name = "zmb" + std::to_string(getpid());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t parent = fork();
    if (parent == 0) {
        signal(SIGCHLD, SIG_DFL);  // an ignored SIGCHLD would collect it
        prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
        const pid_t child = fork();
        if (child == 0) _exit(0);
        (void)!write(fds[1], &child, sizeof child);
        for (;;) pause();
    }
    ASSERT_GT(parent, 0);
    children.push_back(parent);
    close(fds[1]);
    pid_t zombie = -1;
    ASSERT_EQ(read(fds[0], &zombie, sizeof zombie), ssize_t(sizeof zombie));
    close(fds[0]);
    const std::string stat = "/proc/" + std::to_string(zombie) + "/stat";
    ASSERT_TRUE(waitUntil([&] { return readFile(stat).find(") Z ") != std::string::npos; }, 5.0));

    app_options().filter = name;
    take_live_snapshot();
    pump();
    const std::vector<pid_t> pids = listedPids();
    const auto at = std::find(pids.begin(), pids.end(), zombie);
    ASSERT_NE(at, pids.end());
    selectRow(list(), int(at - pids.begin()));
    key(XK_Delete);
    EXPECT_FALSE(confirm_window_open());
    const std::string said = "process " + std::to_string(zombie) +
                             " has ended (a zombie: its parent " + std::to_string(parent) + " (" +
                             name + ") has not collected it); nothing was sent";
    EXPECT_EQ(statusText(), said);
    EXPECT_TRUE(listed(zombie));
    key(XK_Menu);
    ASSERT_TRUE(pumpUntil([] { return row_menu_open(); }));
    EXPECT_EQ(statusText(), said);
    key(XK_Down);
    key(XK_Return);
    EXPECT_EQ(statusText(), "copied the PID of " + std::to_string(zombie));
}

namespace {

// Key presses sent straight to window, as Tab and Return would be typed
// there, with what they cause handled.
void sendKeys(Display* display, Window window, std::initializer_list<KeySym> keys,
              Atom wmDelete) {
    XEvent press{};
    press.xkey.type = KeyPress;
    press.xkey.display = display;
    press.xkey.window = window;
    for (KeySym k : keys) {
        press.xkey.keycode = XKeysymToKeycode(display, k);
        XSendEvent(display, window, False, KeyPressMask, &press);
        XSync(display, False);
        for (int i = 0; i < 5; ++i) pumpAppEvents(display, wmDelete);
    }
}

// In a new pid namespace over the host's /proc, as its init: a process of
// the namespace on the pid the host's sleeper has out there, then the window
// acting on the sleeper's row. Says what each action did, one a line.
std::string actInAnotherPidNamespace(pid_t hostPid, const std::string& filter) {
    // /proc is the host's, where the pid is the host's sleeper: its command
    // line says only that a sleep runs on it.
    const pid_t victim = forkOnPid(hostPid);
    if (victim == 0) execSleeper("sleep", "60");
    if (victim != hostPid || !waitForCommandLine(victim, std::string("sleep\0", 6)))
        return "no process on the pid";
    Display* display = openTestDisplay();
    if (display == nullptr || !showAppWindow(display)) return "no window";
    const Atom wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    decide_signals();
    app_options().filter = filter;
    take_live_snapshot();
    const ProcessInfo* row = selected_process();
    if (row == nullptr || row->pid != hostPid) return "the row is not the sleeper's";
    std::string text = "refusal: " + signal_refusal(*row) + "\n";
    for (RowAction action : {RowAction::end, RowAction::kill}) {
        run_row_action(action, CurrentTime);
        for (int i = 0; i < 50 && !confirm_window_open(); ++i) pumpAppEvents(display, wmDelete);
        text += "status: " + main_window().status_label->base.text + "\n";
        if (confirm_window_open()) {  // yes, as a user would
            text += "asked\n";
            sendKeys(display, confirm_window(), {XK_Tab, XK_Return}, wmDelete);
        }
    }
    run_row_action(RowAction::details, CurrentTime);
    const std::string details = details_window_text();
    text += "details end with: " + details.substr(details.rfind('\n', details.size() - 2) + 1);
    // From Close, Tab passes the greyed End and Kill.
    for (int i = 0; i < 50 && details_window_open(); ++i) pumpAppEvents(display, wmDelete);
    sendKeys(display, details_window(), {XK_Tab, XK_Return}, wmDelete);
    text += "status: " + main_window().status_label->base.text + "\n";
    if (confirm_window_open()) text += "asked\n";
    sleep_ms(30);
    text +=
        stillRunning(victim) ? "the namespace's process runs" : "the namespace's process ended";
    close_row_action_windows();
    XCloseDisplay(display);
    return text;
}

}  // namespace

// graytop in a new pid namespace over the host's /proc: a row's pid means
// another process to kill(2) and pidfd_open(2) there. No signal goes: End
// and Kill say why, the details window says it too and greys them, and the
// process on that pid in graytop's namespace runs on.
TEST(ForeignPidNamespace, SignalsAreOffAndTheProcessOnThePidRunsOn) {
    ASSERT_EQ(geteuid(), 0u) << "a new pid namespace and a chosen pid need root";
    const std::string seconds = "8" + std::to_string(getpid());
    const pid_t sleeper = startSleeper(seconds);
    ASSERT_GT(sleeper, 0);
    const ForkedAnswer answer = runForked(
        [&] {
            if (unshare(CLONE_NEWPID) != 0) _exit(10);
            // The first child is the namespace's init.
            const ForkedAnswer init = runForked(
                [&] { return actInAnotherPidNamespace(sleeper, "sleep " + seconds); }, 30.0);
            if (init.status != 0) _exit(init.status > 0 ? init.status : 12);
            return init.text;
        },
        30.0);
    ASSERT_FALSE(answer.timedOut);
    EXPECT_EQ(answer.status, 0);
    const std::string& text = answer.text;
    const std::string off = "signals are off: /proc shows another pid namespace";
    EXPECT_EQ(text, "refusal: " + off + "\nstatus: " + off + "\nstatus: " + off +
                        "\ndetails end with: " + off + "\nstatus: copied the command line of " +
                        std::to_string(sleeper) + "\nthe namespace's process runs");
    EXPECT_TRUE(stillRunning(sleeper));
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

// Long and odd texts in the wrapped lines: cut at spaces or inside a word,
// never wider than asked, at most the lines asked for, "..." when cut short.
// The window's Ctrl keys with Caps Lock on, which makes their keysyms the
// capitals: Ctrl+R refreshes, Ctrl+F shows the filter, Ctrl+V in it asks
// for the clipboard, Ctrl+Q closes.
TEST_F(RowActionsTest, CtrlKeysWorkWithCapsLockOn) {
    MainWindow& m = main_window();
    int refreshes = 0;
    m.refresh_button->onClick = [&] { ++refreshes; };
    key(XK_Caps_Lock);
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(display, m.window, &root, &child, &rx, &ry, &wx, &wy, &mask);
    ASSERT_NE(mask & LockMask, 0u) << "Caps Lock is on";

    key(XK_r, {XK_Control_L});
    EXPECT_EQ(refreshes, 1);
    key(XK_f, {XK_Control_L});
    ASSERT_TRUE(filter_shown(m));
    EXPECT_EQ(focusedWidget(focus_order(m)), &m.filter_entry->base);
    key(XK_v, {XK_Control_L});
    EXPECT_EQ(m.paste_into, &*m.filter_entry) << "the clipboard asked for";

    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_q), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_q), False, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), False, CurrentTime);
    XSync(display, False);
    int closes = 0;
    for (const HandledEvent& e : pumpAppEvents(display, wmDelete))
        closes += e.type == KeyPress && e.outcome == EventOutcome::close;
    EXPECT_EQ(closes, 1);
    key(XK_Caps_Lock);
}

// A keymap whose Tab key has no shifted symbol gives Shift+Tab as Tab with
// Shift held: the focus still goes backward, from the list to the example
// button, where Tab alone takes it forward to "Top:".
TEST_F(RowActionsTest, TabWithShiftHeldMovesTheFocusBack) {
    MainWindow& m = main_window();
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &per);
    ASSERT_NE(map, nullptr);
    KeyCode spare = 0;
    for (int code = last; code >= first && spare == 0; --code) {
        const KeySym* syms = map + (code - first) * per;
        if (std::all_of(syms, syms + per, [](KeySym k) { return k == NoSymbol; }))
            spare = KeyCode(code);
    }
    XFree(map);
    ASSERT_NE(spare, 0) << "no unused keycode";
    KeySym tab = XK_Tab;
    XChangeKeyboardMapping(display, spare, 1, &tab, 1);
    XSync(display, False);

    struct Case {
        bool shift;
        Widget* focused;
    } cases[] = {{true, &m.example_button->base}, {false, &m.top_entry->base}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift ? "Tab with Shift" : "Tab");
        setFocus(focus_order(m), &m.list_view->base);
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        if (c.shift) XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, spare, True, CurrentTime);
        XTestFakeKeyEvent(display, spare, False, CurrentTime);
        if (c.shift) XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XSync(display, False);
        pump();
        EXPECT_EQ(focusedWidget(focus_order(m)), c.focused);
    }
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display, spare, 1, &none, 1);
    XSync(display, False);
}

TEST(WrapText, FitsTheWidthAndMarksWhatIsLeftOut) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    ASSERT_NE(font, nullptr);
    const int w = XTextWidth(font, "m", 1);  // fixed: every glyph as wide
    struct Case {
        std::string text;
        int chars;
        size_t most;
        std::vector<std::string> want;
    } cases[] = {
        {"", 10, 4, {""}},
        {"short", 10, 4, {"short"}},
        {"one two three four", 9, 4, {"one two", "three", "four"}},
        {"abcdefghijklmnop", 5, 4, {"abcde", "fghij", "klmno", "p"}},
        {"abcdefghijklmnop", 5, 2, {"abcde", "fg..."}},
        {std::string(4096, 'x'),
         40,
         3,
         {std::string(40, 'x'), std::string(40, 'x'), std::string(37, 'x') + "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(wrap_text(font, c.text, c.chars * w, c.most), c.want);
    }
    XFreeFont(display, font);
    XCloseDisplay(display);
}

}  // namespace

namespace {

// The index of the row menu's item for action, -1 when it has none.
int menuIndexOf(RowAction action) {
    const std::vector<MenuItem> items = open_menu_items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == int(action)) return int(i);
    return -1;
}

// Kills one of members whose parent is root and waits until it is a
// zombie (root collects nothing); its pid, -1 for none.
pid_t endAChildOf(pid_t root, const std::vector<pid_t>& members) {
    const auto state_of = [](pid_t pid, ProcessDetails& d) {
        std::string message;
        return read_process_details(pid, d, message);
    };
    for (pid_t pid : members) {
        ProcessDetails d;
        if (!state_of(pid, d) || d.parent_pid != root) continue;
        kill(pid, SIGKILL);
        return waitUntil([&] { return state_of(pid, d) && d.state == 'Z'; }) ? pid : -1;
    }
    return -1;
}

bool waitedFor(pid_t pid, int signal) {
    int status = 0;
    return reapWithin(pid, 5.0, status) && WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

}  // namespace

// Ctrl+Delete and Ctrl+Shift+Delete ask for the process and its
// descendants, which a fresh read finds and the question names; on yes
// every member gets the signal (each wait status says so), a member that
// ended meanwhile counts as ended, and neither a child started after the
// question nor an unrelated process is touched.
TEST_F(RowActionsTest, AFamilyEndsByTheQuestionsMembersOnly) {
    struct Case {
        std::vector<KeySym> modifiers;
        int signal;
        const char* verb;
    } cases[] = {{{XK_Control_L}, SIGTERM, "End"}, {{XK_Control_L, XK_Shift_L}, SIGKILL, "Kill"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        const std::string tag = "fam" + std::to_string(getpid()) + c.verb;
        ProcessTree tree;
        ASSERT_TRUE(startProcessTree(tree, tag, 3, 1));
        const pid_t unrelated = startSleeper("60");
        ASSERT_GT(unrelated, 0);
        children.push_back(unrelated);
        app_options().filter = "family_tree " + tag;
        take_live_snapshot();
        pump();
        ASSERT_EQ(list().rows.size(), 1u);
        ASSERT_EQ(selected_process()->pid, tree.root);

        key(XK_Delete, c.modifiers);
        waitConfirm();
        EXPECT_EQ(confirm_question(), std::string(c.verb) +
                                          " 5 processes: " + std::to_string(tree.root) +
                                          " (family_tree) and its descendants sleep, sleep, "
                                          "sleep, sleep?");
        // After the question: one more child, and a member gone (the root
        // collects nothing, so it lingers as a zombie).
        const std::vector<pid_t> members = tree.members;
        const pid_t late = addTreeChild(tree);
        ASSERT_GT(late, 0);
        const pid_t gone = endAChildOf(tree.root, members);
        ASSERT_GT(gone, 0);
        key(XK_Tab);
        key(XK_Return);
        EXPECT_FALSE(confirm_window_open());

        const pid_t root = std::exchange(tree.root, -1);
        EXPECT_TRUE(waitedFor(root, c.signal));
        for (pid_t pid : members) {
            SCOPED_TRACE(pid);
            EXPECT_TRUE(waitedFor(pid, pid == gone ? SIGKILL : c.signal));
        }
        EXPECT_TRUE(stillRunning(late));
        EXPECT_TRUE(stillRunning(unrelated));
        ASSERT_TRUE(pumpUntil([&] { return list().rows.empty(); }));
        expectStatusEndsWith("sent " + signal_name(c.signal) +
                             " to 4 of 5 processes; 1 had ended");
        tree.members = {late};
    }
}

// The family actions refuse pid 1, graytop itself and its parent: the
// keys ask nothing and say why, the menu greys both items (and so do the
// details window's buttons); another process's are offered.
TEST_F(RowActionsTest, FamiliesOfPid1GraytopAndItsAncestorsAreRefused) {
    const pid_t other = startListedSleeper();
    ASSERT_GT(other, 0);
    app_options().filter.clear();
    setText(*main_window().top_entry, "100000");
    take_live_snapshot();
    pump();
    const std::vector<pid_t> pids = listedPids();
    struct Case {
        pid_t pid;
        std::string refusal;
    } cases[] = {
        {1, "process 1 starts every other process; its family is not signalled"},
        {getpid(), "this is graytop itself; its family is not signalled"},
        {getppid(), family_refusal(getppid())},
        {other, ""},
    };
    ASSERT_NE(cases[2].refusal.find("is an ancestor of graytop"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        const auto at = std::find(pids.begin(), pids.end(), c.pid);
        ASSERT_NE(at, pids.end());
        selectRow(list(), int(at - pids.begin()));
        for (const std::vector<KeySym>& modifiers :
             {std::vector<KeySym>{XK_Control_L}, std::vector<KeySym>{XK_Control_L, XK_Shift_L}}) {
            show_status("");
            key(XK_Delete, modifiers);
            EXPECT_EQ(confirm_window_open(), c.refusal.empty());
            if (!c.refusal.empty()) {
                EXPECT_EQ(statusText(), c.refusal);
            }
            close_row_window();
        }
        key(XK_Menu);
        ASSERT_TRUE(pumpUntil([] { return row_menu_open(); }));
        const std::vector<MenuItem> items = open_menu_items();
        for (RowAction action : {RowAction::end_family, RowAction::kill_family}) {
            ASSERT_GE(menuIndexOf(action), 0);
            EXPECT_EQ(items[size_t(menuIndexOf(action))].enabled, c.refusal.empty());
        }
        EXPECT_TRUE(items[size_t(menuIndexOf(RowAction::end))].enabled);
        key(XK_Escape);
        key(XK_Return);
        ASSERT_TRUE(pumpUntil([] { return details_window_open(); }));
        ASSERT_TRUE(pumpUntil([] { return !details_window_text().empty(); }));
        close_row_action_windows();
    }
    load_example_data();
    pump();
    key(XK_Delete, {XK_Control_L});
    EXPECT_FALSE(confirm_window_open());
    EXPECT_EQ(statusText(), "example data cannot be signalled");
}

// Each signal of "Send signal", from the keyboard: Menu, Down to the item,
// Right into the signals, Down to one, Return, then the question's yes.
// The probe's handlers report HUP, INT, TERM, USR1 and USR2; STOP and CONT
// show in its wait status, and KILL ends a second probe. Left goes back.
TEST_F(RowActionsTest, SendSignalDeliversEachSignalAfterTheQuestion) {
    const std::string tag = "sig" + std::to_string(getpid());
    SignalProbe probe, second;
    ASSERT_TRUE(startSignalProbe(probe, tag));
    ASSERT_TRUE(startSignalProbe(second, tag + "k"));
    const auto choose = [&](pid_t pid, const std::string& filter, int signal) {
        app_options().filter = filter;
        take_live_snapshot();
        pump();
        ASSERT_EQ(selected_process()->pid, pid);
        const std::string started = selected_process()->started;
        key(XK_Menu);
        ASSERT_TRUE(pumpUntil([] { return row_menu_open(); }));
        const int send = menuIndexOf(RowAction::send_signal);
        ASSERT_GT(send, 0);
        for (int i = 0; i < send; ++i) key(XK_Down);
        key(XK_Right);
        ASSERT_TRUE(signals_menu_open());
        key(XK_Left);  // back, "Send signal" highlighted, and in again
        ASSERT_TRUE(row_menu_open());
        ASSERT_FALSE(signals_menu_open());
        key(XK_Right);
        ASSERT_TRUE(signals_menu_open());
        const std::vector<MenuItem> items = open_menu_items();
        const auto at = std::find(std::begin(menu_signals), std::end(menu_signals), signal);
        ASSERT_EQ(items[size_t(at - std::begin(menu_signals))].text,
                  signal_name(signal).substr(3));
        for (auto i = std::begin(menu_signals); i != at; ++i) key(XK_Down);
        key(XK_Return);
        waitConfirm();
        EXPECT_EQ(windowName(confirm_window()),
                  "graytop - signal process " + std::to_string(pid));
        EXPECT_EQ(confirm_question(), "Send " + signal_name(signal) + " to process " +
                                          std::to_string(pid) + " (signal_probe), started " +
                                          started + ", owned by root?");
        key(XK_Tab);
        key(XK_Return);
        EXPECT_FALSE(confirm_window_open());
        pumpUntil([] { return signal_wait_ms() < 0; });
    };
    const std::string filter = "signal_probe " + tag;
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(signal_name(signal));
        choose(probe.pid, filter, signal);
        EXPECT_EQ(nextReportedSignal(probe, 5.0), signal);
    }
    for (const auto& [signal, flag] :
         {std::pair{SIGSTOP, WUNTRACED}, std::pair{SIGCONT, WCONTINUED}}) {
        SCOPED_TRACE(signal_name(signal));
        choose(probe.pid, filter, signal);
        int status = 0;
        ASSERT_TRUE(
            waitUntil([&] { return waitpid(probe.pid, &status, WNOHANG | flag) == probe.pid; }));
        EXPECT_TRUE(signal == SIGSTOP ? WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP
                                      : WIFCONTINUED(status));
    }
    EXPECT_EQ(nextReportedSignal(probe, 0.1), 0);  // nothing else reached it
    choose(second.pid, filter + "k", SIGKILL);
    EXPECT_TRUE(waitedFor(std::exchange(second.pid, -1), SIGKILL));
}

// STOP is greyed, with the reason, for the X server (the private Xvfb,
// which listens on the display's socket) and the window manager (openbox's
// _NET_WM_PID), and for graytop itself; offered for another process.
TEST_F(RowActionsTest, StopIsGreyedForTheXServerAndTheWindowManager) {
    EXPECT_EQ(x_server_pid(display), testServerPid());
    Child openbox;
    std::string error;
    ASSERT_TRUE(startOpenbox(display, openbox, error)) << error;
    const int32_t manager = window_manager_pid(display);
    const pid_t other = startListedSleeper();
    ASSERT_GT(other, 0);
    struct Case {
        pid_t pid;
        const char* refusal;
    } cases[] = {
        {testServerPid(), "STOP is not offered for the X server: the desktop would freeze"},
        {openbox.pid, "STOP is not offered for the window manager: the desktop would freeze"},
        {getpid(), "STOP is not offered for graytop itself: nothing could continue it"},
        {1, "STOP is not offered for process 1: nothing could continue it"},
        {other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        ProcessInfo row{};
        row.pid = c.pid;
        EXPECT_EQ(stop_refusal(row), c.refusal);
    }
    EXPECT_EQ(manager, openbox.pid);
    stopOpenbox(openbox);
    EXPECT_EQ(window_manager_pid(display), 0);

    // The X server's row: its signals menu greys STOP alone and says why.
    app_options().filter.clear();
    setText(*main_window().top_entry, "100000");
    take_live_snapshot();
    pump();
    const std::vector<pid_t> pids = listedPids();
    const auto at = std::find(pids.begin(), pids.end(), testServerPid());
    ASSERT_NE(at, pids.end());
    selectRow(list(), int(at - pids.begin()));
    XSetInputFocus(display, main_window().window, RevertToParent, CurrentTime);
    key(XK_Menu);
    ASSERT_TRUE(pumpUntil([] { return row_menu_open(); }));
    for (int i = 0; i < menuIndexOf(RowAction::send_signal); ++i) key(XK_Down);
    key(XK_Right);
    ASSERT_TRUE(signals_menu_open());
    for (const MenuItem& item : open_menu_items())
        EXPECT_EQ(item.enabled, item.text != "STOP") << item.text;
    EXPECT_EQ(statusText(), cases[0].refusal);
    key(XK_Escape);
}
