#include "support/app_window.h"

#include <X11/extensions/XTest.h>

#include "app/main_window.h"

bool showAppWindow(Display* display, int x, long eventMask) {
    MainWindow& m = main_window();
    m.display = display;
    m.screen = DefaultScreen(display);
    m.gc = DefaultGC(display, m.screen);
    m.background = WhitePixel(display, m.screen);
    m.window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 0, 960, 680, 0,
                                   BlackPixel(display, m.screen), WhitePixel(display, m.screen));
    XSelectInput(display, m.window, eventMask | StructureNotifyMask);
    XMapWindow(display, m.window);
    XEvent e;
    XWindowEvent(display, m.window, StructureNotifyMask, &e);
    build_main_window();
    return e.type == MapNotify;
}

std::vector<HandledEvent> pumpAppEvents(Display* display, Atom wmDelete) {
    std::vector<HandledEvent> handled;
    for (;;) {
        XSync(display, False);
        if (XPending(display) == 0) return handled;
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            handled.push_back({e.type, handle_event(e, wmDelete)});
        }
    }
}

void fakeClick(Display* display, int x, int y, unsigned button) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
}
