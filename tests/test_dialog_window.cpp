// A dialog beside a main window on the test server: what it tells the window
// manager, where it is placed, and which close request is its own.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "shell/dialog_window.h"
#include "support/xserver.h"

namespace {

// Opens one connection for each test. Owner windows are not destroyed one by one: the server
// removes them when TearDown closes the connection.
class DialogWindowTest : public testing::Test {
protected:
    void SetUp() override {
        display = openTestDisplay();
        ASSERT_NE(display, nullptr);
        screenWidth = DisplayWidth(display, DefaultScreen(display));
        screenHeight = DisplayHeight(display, DefaultScreen(display));
    }
    void TearDown() override {
        // TearDown also runs after SetUp failed to connect, when there is nothing to close.
        if (display != nullptr) XCloseDisplay(display);
    }
    // The window has no border, so x and y are also where its content starts, which the placement
    // sums rely on.
    Window makeOwner(int x, int y, int width, int height) {
        const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y,
                                                 unsigned(width), unsigned(height), 0, 0, 0);
        XMapWindow(display, owner);
        // Waits until the server has created and mapped the owner, so a dialog opened next finds
        // its final geometry.
        XSync(display, False);
        return owner;
    }
    // Returns the atoms stored in a property, or an empty list if it is missing or has another
    // type.
    std::vector<Atom> atomProperty(Window window, const char* name) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> atoms;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False,
                               XA_ATOM, &type, &format, &items, &after, &data) == Success &&
            data != nullptr) {
            // Xlib hands out format 32 items as longs, also where a long has 64 bits, so they can
            // be read as an array of Atom.
            for (unsigned long i = 0; i < items; ++i)
                atoms.push_back(reinterpret_cast<Atom*>(data)[i]);
        }
        // Xlib may allocate data even for an empty property, so it is freed whatever the call
        // returned.
        if (data != nullptr) XFree(data);
        return atoms;
    }
    // Looks only at the root's direct children, which is where top-level windows are as long as no
    // window manager reparents them.
    bool listedUnderRoot(Window window) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        bool found = false;
        for (unsigned int i = 0; i < count; ++i) found = found || children[i] == window;
        if (children != nullptr) XFree(children);
        return found;
    }

    Display* display = nullptr;
    int screenWidth = 0;
    int screenHeight = 0;
};

// The 300 x 200 size is built into the expected positions and minimum sizes below.
DialogSpec spec(const char* title) {
    DialogSpec s;
    s.title = title;
    s.res_name = "graytop";
    s.res_class = "Graytop";
    s.width = 300;
    s.height = 200;
    return s;
}

}  // namespace

TEST_F(DialogWindowTest, TellsTheWindowManagerItIsADialogOfTheOwner) {
    const Window owner = makeOwner(100, 80, 600, 400);
    DialogWindow dialog;
    ASSERT_TRUE(open_dialog_window(display, owner, spec("graytop - process 1234"), dialog));
    XSync(display, False);

    Window transientFor = None;
    ASSERT_TRUE(XGetTransientForHint(display, dialog.window, &transientFor));
    EXPECT_EQ(transientFor, owner);
    EXPECT_EQ(atomProperty(dialog.window, "_NET_WM_WINDOW_TYPE"),
              std::vector<Atom>{XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False)});
    // at(0) throws if the property is missing, which fails the test instead of reading past an
    // empty list. Further protocols may follow the first.
    EXPECT_EQ(atomProperty(dialog.window, "WM_PROTOCOLS").at(0),
              XInternAtom(display, "WM_DELETE_WINDOW", False));

    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display, dialog.window, &name));
    EXPECT_STREQ(name, "graytop - process 1234");
    XFree(name);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(display, dialog.window, &hint));
    EXPECT_STREQ(hint.res_class, "Graytop");
    // XGetClassHint allocates both strings, so each needs its own XFree, even the one not
    // compared.
    XFree(hint.res_name);
    XFree(hint.res_class);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, dialog.window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    // An override-redirect window would bypass the window manager, and the hints checked above
    // would have no effect.
    EXPECT_FALSE(attributes.override_redirect);
    EXPECT_EQ(attributes.width, 300);
    EXPECT_EQ(attributes.height, 200);
}

// Over the owner's middle; an owner at the screen's edge keeps the dialog on
// the screen.
TEST_F(DialogWindowTest, PlacedOverTheOwnersMiddleAndOnTheScreen) {
    struct Case {
        int x, y, width, height;
        int dialogX, dialogY;
    };
    // First row: 100 + (600 - 300) / 2 = 250 and 80 + (400 - 200) / 2 = 180. Second: (200 - 300) /
    // 2 = -50 is raised to 0. Third: x would be screenWidth - 50, so it is pulled back to
    // screenWidth - 300 to fit.
    const Case cases[] = {
        {100, 80, 600, 400, 250, 180},
        {0, 0, 200, 100, 0, 0},
        {screenWidth - 100, screenHeight - 50, 400, 300, screenWidth - 300, screenHeight - 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const Window owner = makeOwner(c.x, c.y, c.width, c.height);
        DialogWindow dialog;
        ASSERT_TRUE(open_dialog_window(display, owner, spec("d"), dialog));
        int x = 0, y = 0;
        Window child = None;
        // Asks for the position relative to the root, which stays right even if the dialog's
        // parent is another window.
        XTranslateCoordinates(display, dialog.window, DefaultRootWindow(display), 0, 0, &x, &y,
                              &child);
        EXPECT_EQ(x, c.dialogX);
        EXPECT_EQ(y, c.dialogY);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(display, dialog.window, &hints, &supplied));
        // The size asked for is also the smallest size the window manager is told to allow.
        EXPECT_EQ(hints.min_width, 300);
        EXPECT_EQ(hints.min_height, 200);
        close_dialog_window(display, dialog);
    }
}

// The window manager's close, sent as a window manager sends it: only the
// delete protocol to the dialog itself closes it.
TEST_F(DialogWindowTest, CloseRequestIsTheDialogsOwn) {
    const Window owner = makeOwner(100, 80, 600, 400);
    DialogWindow dialog;
    ASSERT_TRUE(open_dialog_window(display, owner, spec("d"), dialog));
    // The next messages come from another connection, so the dialog must exist on the server
    // before they are sent.
    XSync(display, False);

    // A second client plays the window manager. Atoms belong to the server, so those interned here
    // compare equal on the other connection.
    Display* wm = openTestDisplay();
    ASSERT_NE(wm, nullptr);
    const Atom protocols = XInternAtom(wm, "WM_PROTOCOLS", False);
    struct Case {
        Window to;
        const char* protocol;
        bool closes;
    };
    const Case cases[] = {
        {dialog.window, "WM_TAKE_FOCUS", false},
        {owner, "WM_DELETE_WINDOW", false},
        {dialog.window, "WM_DELETE_WINDOW", true},
    };
    XSelectInput(display, owner, StructureNotifyMask);
    for (const Case& c : cases) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = c.to;
        message.xclient.message_type = protocols;
        message.xclient.format = 32;
        message.xclient.data.l[0] = long(XInternAtom(wm, c.protocol, False));
        message.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever that client has selected.
        XSendEvent(wm, c.to, False, NoEventMask, &message);
        XSync(wm, False);
        XEvent event;
        // Mapping and other events may be queued ahead of the message, so they are skipped. The
        // message is sure to come, since the sender has synced.
        do XNextEvent(display, &event);
        while (event.type != ClientMessage);
        // Only tests the event: the dialog stays open after the matching row, until
        // close_dialog_window below.
        EXPECT_EQ(is_dialog_close_request(display, event, dialog), c.closes) << c.protocol;
    }
    XCloseDisplay(wm);

    // Keeps the id, because closing resets dialog.window to None and the tree must still be
    // searched for it.
    const Window closed = dialog.window;
    close_dialog_window(display, dialog);
    XSync(display, False);
    EXPECT_EQ(dialog.window, Window(None));
    EXPECT_FALSE(listedUnderRoot(closed));
    EXPECT_TRUE(listedUnderRoot(owner));
}
