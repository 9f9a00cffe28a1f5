// Ending a process from the real graytop executable: keys through xdotool,
// a real child and its wait status, and the live table that follows the
// signal in graytop's own loop; and graytop under another uid, whose End
// and Kill the kernel's answer greys before any question.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/app_options.h"
#include "app/main_window.h"
#include "app/row_actions.h"
#include "expected_texts.h"
#include "support/app_window.h"
#include "support/as_user.h"
#include "support/child.h"
#include "support/files.h"
#include "support/process_tree.h"
#include "support/reap.h"
#include "support/sleepers.h"
#include "support/xserver.h"

namespace {

void sleep_ms(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/env", "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildResult r = runChild(argv, displayEnvironment(), 10.0);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0;
}

// Top-level windows mapped from now on, by the root's structure events.
struct MapWatch {
    Display* display = nullptr;
    Window root = None;
    std::vector<Window> mapped;

    explicit MapWatch(Display* d) : display(d), root(DefaultRootWindow(d)) {
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }
    size_t count() {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify && e.xmap.event == root) mapped.push_back(e.xmap.window);
        }
        return mapped.size();
    }
};

}  // namespace

// Delete, Tab, Return through xdotool: the child ends by SIGTERM, and
// graytop's loop takes the live table that follows, without the child.
TEST(RowActionsE2E, DeleteTabReturnEndsTheChildAndATableFollows) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    MapWatch maps(display);
    const std::string seconds = std::to_string(800000000L + getpid());
    const pid_t sleeper = startSleeper(seconds);
    ASSERT_GT(sleeper, 0);

    Child graytop;
    ASSERT_TRUE(startChild(graytopArgv({"--filter", "sleep " + seconds}),
                           displayEnvironment({"TZ=UTC"}), graytop));
    ASSERT_TRUE(waitUntil([&] { return maps.count() >= 1; }, 10.0));
    const Window window = maps.mapped[0];
    ASSERT_TRUE(
        waitUntil([&] { return occurrences(readFile(graytop.outPath), tableHeader) >= 1; }));
    const std::string first = readFile(graytop.outPath);
    EXPECT_NE(first.find(" sleep\n"), std::string::npos) << first;

    // The keys go where the pointer is: over graytop's list.
    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(window), "200", "200"}));
    ASSERT_TRUE(xdotool({"key", "Delete"}));
    ASSERT_TRUE(waitUntil([&] { return maps.count() >= 2; }, 10.0)) << "no question";
    sleep_ms(100);  // the question takes the keys when its map is seen
    ASSERT_TRUE(xdotool({"key", "Tab", "Return"}));

    int status = 0;
    ASSERT_TRUE(reapWithin(sleeper, 5.0, status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The following table no longer lists the child. Neither table lists
    // graytop, though its command line holds the filter's text: as pgrep,
    // it leaves itself out.
    ASSERT_TRUE(
        waitUntil([&] { return occurrences(readFile(graytop.outPath), tableHeader) >= 2; }, 5.0));
    const std::string next = readFile(graytop.outPath).substr(first.size());
    EXPECT_EQ(next.rfind(tableHeader, 0), 0u) << next;
    EXPECT_EQ(next.find(" sleep\n"), std::string::npos) << next;
    EXPECT_EQ(first.find(" graytop\n"), std::string::npos) << first;
    EXPECT_EQ(next.find(" graytop\n"), std::string::npos) << next;

    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    const ChildResult r = waitChild(graytop, 10.0);
    EXPECT_EQ(r.status, 0) << r.err;
    XCloseDisplay(display);
}

// Ctrl+Delete and Ctrl+Shift+Delete through xdotool ask for the process
// and its children; Tab and Return end every one of them by the signal,
// and the table that follows lists none.
TEST(RowActionsE2E, CtrlDeleteEndsTheProcessAndItsChildren) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    const std::pair<const char*, int> cases[] = {{"ctrl+Delete", SIGTERM},
                                                 {"ctrl+shift+Delete", SIGKILL}};
    for (const auto& [keys, signal] : cases) {
        SCOPED_TRACE(keys);
        MapWatch maps(display);
        const std::string tag = "e2e" + std::to_string(getpid()) + std::to_string(signal);
        ProcessTree tree;
        ASSERT_TRUE(startProcessTree(tree, tag, 2, 1));
        Child graytop;
        ASSERT_TRUE(startChild(graytopArgv({"--filter", "family_tree " + tag}),
                               displayEnvironment({"TZ=UTC"}), graytop));
        ASSERT_TRUE(waitUntil([&] { return maps.count() >= 1; }, 10.0));
        const Window window = maps.mapped[0];
        ASSERT_TRUE(
            waitUntil([&] { return occurrences(readFile(graytop.outPath), tableHeader) >= 1; }));
        EXPECT_NE(readFile(graytop.outPath).find(" family_tree\n"), std::string::npos);

        ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(window), "200", "200"}));
        ASSERT_TRUE(xdotool({"key", keys}));
        ASSERT_TRUE(waitUntil([&] { return maps.count() >= 2; }, 10.0)) << "no question";
        sleep_ms(100);  // the question takes the keys when its map is seen
        ASSERT_TRUE(xdotool({"key", "Tab", "Return"}));

        int status = 0;
        ASSERT_TRUE(reapWithin(std::exchange(tree.root, -1), 5.0, status));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        for (pid_t pid : tree.members) {
            SCOPED_TRACE(pid);
            ASSERT_TRUE(reapWithin(pid, 5.0, status));
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
        tree.members.clear();
        ASSERT_TRUE(waitUntil(
            [&] { return occurrences(readFile(graytop.outPath), tableHeader) >= 2; }, 5.0));
        const std::string out = readFile(graytop.outPath);
        EXPECT_EQ(out.substr(out.rfind(tableHeader)).find(" family_tree\n"), std::string::npos);
        ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
        const ChildResult r = waitChild(graytop, 10.0);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    XCloseDisplay(display);
}

namespace {

// A key through XTEST to whatever holds the keys, then what it caused.
void press(Display* display, KeySym keysym, Atom wm_delete) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    for (int i = 0; i < 5; ++i) pumpAppEvents(display, wm_delete);
}

// graytop's window as nobody over a root-owned child: End, Kill, the menu
// and the details window, each with what the status line then says; an
// open question is noted and cancelled.
std::string actAsNobody(pid_t sleeper, const std::string& filter) {
    Display* display = openTestDisplay();
    if (display == nullptr || !showAppWindow(display)) _exit(4);
    const Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const Window main = main_window().window;
    app_options().filter = filter;
    take_live_snapshot();
    const ProcessInfo* row = selected_process();
    if (row == nullptr || row->pid != sleeper) _exit(5);
    std::string text;
    const auto note = [&](const char* what) {
        text += std::string(what) + ": " + main_window().status_label->base.text;
        if (confirm_window_open()) {
            text += " (asked)";
            close_row_window();
        }
        text += "\n";
        show_status("");
    };
    XSetInputFocus(display, main, RevertToParent, CurrentTime);
    press(display, XK_Delete, wm_delete);
    note("Delete");
    if (!run_row_action(RowAction::kill, CurrentTime)) _exit(6);
    note("Kill");
    // The menu from the keyboard: Details highlighted, then Down and Return.
    if (!open_row_menu_at_selection(CurrentTime)) _exit(7);
    note("menu");
    for (KeySym k : {KeySym(XK_Down), KeySym(XK_Return)}) press(display, k, wm_delete);
    note("menu, Down, Return");
    // The details window from Return: Tab from Close, then Return.
    XSetInputFocus(display, main, RevertToParent, CurrentTime);
    press(display, XK_Return, wm_delete);
    for (int i = 0; i < 50 && !details_window_open(); ++i) pumpAppEvents(display, wm_delete);
    note("details");
    XSetInputFocus(display, details_window(), RevertToParent, CurrentTime);
    for (KeySym k : {KeySym(XK_Tab), KeySym(XK_Return)}) press(display, k, wm_delete);
    note("details, Tab, Return");
    close_row_action_windows();
    XCloseDisplay(display);
    return text;
}

}  // namespace

// graytop as another uid against a root-owned child: the kernel's answer
// to signal 0 (EPERM) greys End and Kill before any question, and the status
// line names the owner: the keys ask nothing, the menu's Down passes them,
// and so does the details window's Tab. The child runs on.
TEST(RowActionsE2E, AnotherUidFindsEndAndKillGreyedWithTheReason) {
    ASSERT_EQ(geteuid(), 0u) << "the test drops from root to another uid";
    const std::string seconds = std::to_string(900000000L + getpid());
    const pid_t sleeper = startSleeper(seconds);
    ASSERT_GT(sleeper, 0);
    const ForkedAnswer answer = runAsUser(
        65534, [&] { return actAsNobody(sleeper, "sleep " + seconds); }, 20.0);
    ASSERT_FALSE(answer.timedOut);
    ASSERT_GE(answer.status, 0) << "ended by a signal";
    EXPECT_EQ(answer.status, 0);
    const std::string pid = std::to_string(sleeper);
    const std::string refused = "not allowed to signal " + pid + " (owned by root)";
    EXPECT_EQ(answer.text,
              "Delete: " + refused + "\nKill: " + refused + "\nmenu: " + refused +
                  "\nmenu, Down, Return: copied the PID of " + pid + "\ndetails: " + refused +
                  "\ndetails, Tab, Return: copied the command line of " + pid + "\n");
    int status = 0;
    EXPECT_EQ(waitpid(sleeper, &status, WNOHANG), 0);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

// Another client sends graytop, the CLIPBOARD's owner after Ctrl+C, forged
// SelectionRequests naming an atom and a window that do not exist: graytop
// swallows what its answers cost and goes on answering.
TEST(RowActionsE2E, ForgedSelectionRequestsLeaveTheWindowRunning) {
    Display* display = openTestDisplay();
    ASSERT_NE(display, nullptr);
    MapWatch maps(display);
    Child graytop;
    ASSERT_TRUE(startChild(graytopArgv(), displayEnvironment(), graytop));
    ASSERT_TRUE(waitUntil([&] { return maps.count() >= 1; }, 10.0));
    const Window window = maps.mapped[0];
    ASSERT_TRUE(waitUntil(
        [&] { return readFile(graytop.outPath).find(tableHeader) != std::string::npos; }));
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(window), "200", "200"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+c"}));
    ASSERT_TRUE(waitUntil([&] { return XGetSelectionOwner(display, clipboard) == window; }, 5.0));

    const Window mine =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom probe = XInternAtom(display, "PROBE", False);
    const Atom no_atom = 0x1FFFFF00;
    const Window no_window = XAllocID(display);
    const std::pair<Window, Atom> forgeries[] = {
        {mine, no_atom}, {no_window, probe}, {no_window, no_atom}};
    for (const auto& [requestor, property] : forgeries) {
        XEvent forged{};
        forged.xselectionrequest.type = SelectionRequest;
        forged.xselectionrequest.owner = window;
        forged.xselectionrequest.requestor = requestor;
        forged.xselectionrequest.selection = clipboard;
        forged.xselectionrequest.target = utf8;
        forged.xselectionrequest.property = property;
        forged.xselectionrequest.time = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &forged);
    }
    XSync(display, False);

    // A real request afterwards is still answered with the row's text.
    XConvertSelection(display, clipboard, utf8, probe, mine, CurrentTime);
    XFlush(display);
    // The answer to the forgery that named this window comes first.
    ASSERT_TRUE(waitUntil(
        [&] {
            XEvent notify{};
            return XCheckTypedWindowEvent(display, mine, SelectionNotify, &notify) &&
                   notify.xselection.property == probe;
        },
        5.0))
        << readFile(graytop.errPath);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, mine, probe, 0, 4096, True, AnyPropertyType, &type,
                                 &format, &items, &after, &data),
              Success);
    EXPECT_EQ(type, utf8);
    EXPECT_GT(items, 0u);
    if (data != nullptr) XFree(data);
    EXPECT_TRUE(xdotool({"key", "ctrl+q"}));
    const ChildResult r = waitChild(graytop, 10.0);
    EXPECT_EQ(r.status, 0) << r.err;
    XCloseDisplay(display);
}
