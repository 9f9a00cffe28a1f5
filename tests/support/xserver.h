// Private X servers for the tests: every binary gets its own Xvfb, started
// on first use and stopped at exit. Tests never see the caller's DISPLAY.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

struct XServer {
    pid_t pid = -1;
    std::string name;  // ":N"
};

// Starts Xvfb with one 1280x1024 screen of the given depth.
bool startXServer(int depth, XServer& server, std::string& error, int width = 1280,
                  int height = 1024);
void stopXServer(XServer& server);

// The binary's shared 24-bit server (started on the first call); DISPLAY in
// this process's environment names it from then on.
const std::string& testDisplayName();

// A new connection to the shared server; the test closes it.
Display* openTestDisplay();
