// A real window manager (openbox) on the binary's test server, for the
// tests of what a desktop's manager does to graytop's windows.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include "support/child.h"

// Starts openbox on the shared test server and waits until it manages the
// screen (it owns WM_S0). False, with openbox's output in error, otherwise.
bool startOpenbox(Display* display, Child& openbox, std::string& error);

// Asks openbox to end and waits for it; the windows it managed go back to
// the root.
void stopOpenbox(Child& openbox);

// The viewable client window whose _NET_WM_PID is pid, below any frame a
// manager put around it; 0 when there is none yet.
Window findClientWindow(Display* display, pid_t pid);
