#include "bench_xserver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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
