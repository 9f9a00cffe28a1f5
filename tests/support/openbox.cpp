/*
 * Runs openbox as a child process and finds a client's window by the pid it carries. A start
 * counts as done only when a probe window has been taken into a frame, since owning the screen's
 * selection does not yet mean that mapped windows are handled. The window search walks the tree
 * from the root window down, because a client put into a frame is no longer the root's direct
 * child.
 */
#include "support/openbox.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

// openbox from PATH, as a shell would find it.
std::string openboxPath() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(at, end - at) + "/openbox";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "/usr/bin/openbox";
}

bool viewableOf(Display* display, Window window, Atom pidAtom, pid_t pid) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, window, &a) == 0 || a.map_state != IsViewable) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    // Xlib hands back format 32 items as longs, 8 bytes each where long is 64 bits; the mask keeps
    // the 32 bits that were sent, whatever the upper half holds.
    const bool same = data != nullptr && format == 32 && count == 1 &&
                      (*reinterpret_cast<long*>(data) & 0xffffffffL) == long(pid);
    if (data != nullptr) XFree(data);
    return same;
}

// Depth first: a child is tested before its own subtree, and the loop ends at the first match.
// Windows that fail the test are still searched, as the client can sit inside a frame that fails
// it.
Window findBelow(Display* display, Window parent, Atom pidAtom, pid_t pid) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        if (viewableOf(display, children[i], pidAtom, pid))
            found = children[i];
        else
            found = findBelow(display, children[i], pidAtom, pid);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Whether a window mapped now is taken into a frame: the manager owns the
// screen and has come through its start, in which a window mapped early may
// be passed over (then a new one is tried).
bool managesAWindow(Display* display) {
    const Atom wmS0 = XInternAtom(display, "WM_S0", False);
    if (!waitUntil([&] { return XGetSelectionOwner(display, wmS0) != None; }, 10.0)) return false;
    for (int tries = 0; tries < 10; ++tries) {
        const Window probe =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
        // Selected before the map request, so that the reparenting cannot happen before this
        // client listens for it.
        XSelectInput(display, probe, StructureNotifyMask);
        XMapWindow(display, probe);
        XSync(display, False);
        const bool framed = waitUntil(
            [&] {
                XEvent e;
                return XCheckTypedWindowEvent(display, probe, ReparentNotify, &e) != 0;
            },
            1.0);
        XDestroyWindow(display, probe);
        XSync(display, False);
        if (framed) return true;
    }
    return false;
}

}  // namespace

bool startOpenbox(Display* display, Child& openbox, std::string& error) {
    // The installed defaults (/etc/xdg), not a user's own rc.xml.
    const std::vector<std::string> env =
        displayEnvironment({"XDG_CONFIG_HOME=/nonexistent/graytop-tests"});
    if (!startChild({openboxPath(), "--sm-disable"}, env, openbox)) {
        error = "openbox did not start";
        return false;
    }
    if (managesAWindow(display)) return true;
    // Ended before its output is read for the message, so its last words can be in it.
    stopOpenbox(openbox);
    error = "openbox never managed a window: " + readFile(openbox.errPath);
    return false;
}

void stopOpenbox(Child& openbox) {
    // kill with pid 0 would signal the test's own process group, and with -1 every process it may
    // signal.
    if (openbox.pid <= 0) return;
    kill(openbox.pid, SIGTERM);
    waitChild(openbox, 5.0);
}

Window findClientWindow(Display* display, pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    return findBelow(display, DefaultRootWindow(display), pidAtom, pid);
}
