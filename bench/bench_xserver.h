// A private Xvfb for the benchmarks: started on first use, stopped at exit.
#pragma once

#include <X11/Xlib.h>

// The process's benchmark display (24-bit, 7680x4320); null when Xvfb
// cannot be started. Callers must not close it.
Display* benchDisplay();

// A ButtonPress and its ButtonRelease on the main window's "Refresh", handed
// to the event dispatch as the loop would.
void clickRefresh();
