/*
 * Drives the app's main window from a test: showAppWindow opens it, fakeClick queues pointer input
 * at window coordinates, and pumpAppEvents passes the resulting events to handle_event and records
 * each outcome.
 */
#include "support/app_window.h"

#include <X11/extensions/XTest.h>

#include "app/main_loop.h"
#include "app/main_window.h"

bool showAppWindow(Display* display, const CommonOptions& options) {
    const OpenedWindow opened = open_main_window(display, options);
    XEvent e;
    XWindowEvent(display, opened.window, StructureNotifyMask, &e);
    return e.type == MapNotify;
}

std::vector<HandledEvent> pumpAppEvents(Display* display, Atom wmDelete) {
    std::vector<HandledEvent> handled;
    for (;;) {
        // Sends buffered requests and fetches the events they caused. Handling those may draw and
        // cause more, so only a queue still empty after a sync ends the loop.
        XSync(display, False);
        if (XPending(display) == 0) return handled;
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            handled.push_back({e.type, handle_event(e, wmDelete)});
        }
    }
}

void windowToRoot(Display* display, int x, int y, int& rootX, int& rootY) {
    Window child = None;
    XTranslateCoordinates(display, main_window().window, DefaultRootWindow(display), x, y, &rootX,
                          &rootY, &child);
}

void fakeClick(Display* display, int x, int y, unsigned button) {
    int rootX = x, rootY = y;
    windowToRoot(display, x, y, rootX, rootY);
    // These requests may stay in Xlib's buffer until a flush, such as the XSync in pumpAppEvents.
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
}
