/*
 * Keeps one X server for the whole process: the first call that needs it starts it, registers its
 * stop at exit and sets DISPLAY, and later calls see its pid and reuse it.
 */
#include "support/xserver.h"

#include <cstdio>
#include <cstdlib>

namespace {

XServer sharedServer;

void stopSharedServer() { stopXServer(sharedServer); }

}  // namespace

const std::string& testDisplayName() {
    if (sharedServer.pid <= 0) {
        std::string error;
        if (!startXServer(24, sharedServer, error)) {
            std::fprintf(stderr, "test harness: %s\n", error.c_str());
            std::abort();
        }
        std::atexit(stopSharedServer);
        setenv("DISPLAY", sharedServer.name.c_str(), 1);
    }
    return sharedServer.name;
}

pid_t testServerPid() {
    testDisplayName();
    return sharedServer.pid;
}

Display* openTestDisplay() { return XOpenDisplay(testDisplayName().c_str()); }

void sendWindowManagerClose(Display* display, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // An empty event mask sends the message to the client that created the window, whatever events
    // it selected.
    XSendEvent(display, window, False, NoEventMask, &e);
    XSync(display, False);
}
