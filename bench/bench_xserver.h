// A private Xvfb for the benchmarks: started on first use, stopped at exit.
#pragma once

#include <X11/Xlib.h>

// The process's benchmark display (24-bit, 7680x4320); null when Xvfb
// cannot be started. Callers must not close it.
Display* benchDisplay();

// Standard output sent to /dev/null while a benchmark prints console tables
// it does not measure the reading of; restoreStdout puts it back.
struct QuietStdout {
    int saved = -1;
    int devnull = -1;
};
QuietStdout quietStdout();
void restoreStdout(QuietStdout& quiet);

// A ButtonPress and its ButtonRelease on the main window's "Refresh", handed
// to the event dispatch as the loop would.
void clickRefresh();
