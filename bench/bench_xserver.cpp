#include "bench_xserver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/event_dispatch.h"
#include "app/main_window.h"
#include "support/xvfb.h"

namespace {

XServer server;
Display* display = nullptr;

void stopServer() {
    if (display != nullptr) XCloseDisplay(display);
    display = nullptr;
    stopXServer(server);
}

}  // namespace

Display* benchDisplay() {
    static bool tried = false;
    if (tried) return display;
    tried = true;
    std::atexit(stopServer);
    std::string error;
    // A screen as large as the largest window graytop accepts, so that a
    // frame at that size is drawn, not clipped away by the server.
    if (!startXServer(24, server, error, 7680, 4320)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return nullptr;
    }
    display = XOpenDisplay(server.name.c_str());
    return display;
}

void clickRefresh() {
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = main_window().window;
    press.xbutton.x = 210;
    press.xbutton.y = 562;
    press.xbutton.button = Button1;
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    handle_event(press, None);
    handle_event(release, None);
}
