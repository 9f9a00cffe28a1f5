// A private Xvfb for the benchmarks: started on first use, stopped at exit.
#pragma once

#include <X11/Xlib.h>

// The process's benchmark display (24-bit, 1280x1024); null when Xvfb
// cannot be started. Callers must not close it.
Display* benchDisplay();
