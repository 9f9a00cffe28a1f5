/*
 * Keeps one Xvfb for the whole process: a pid above 0 marks it as running, so the first name
 * request starts it, sets DISPLAY and registers the stop; later ones skip that.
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

Display* openTestDisplay() { return XOpenDisplay(testDisplayName().c_str()); }
