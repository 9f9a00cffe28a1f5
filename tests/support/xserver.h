// Private X servers for the tests: every binary gets its own Xvfb, started
// on first use and stopped at exit. Tests never see the caller's DISPLAY.
#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>

#include <string>

#include "support/xvfb.h"

// The binary's shared 24-bit server (started on the first call); DISPLAY in
// this process's environment names it from then on.
const std::string& testDisplayName();

// The shared server's process (started on the first call).
pid_t testServerPid();

// A new connection to the shared server; the test closes it.
Display* openTestDisplay();

// Asks window to close as a window manager's close button does: the
// WM_PROTOCOLS message WM_DELETE_WINDOW, sent and flushed.
void sendWindowManagerClose(Display* display, Window window);
