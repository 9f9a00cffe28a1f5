// X protocol errors that must not end the process, and waiting for events
// without blocking inside Xlib.
#pragma once

#include <X11/Xlib.h>

// ---- The error handler ----

// Installs one handler (call right after XOpenDisplay; later calls do
// nothing). A failed GetImage request (a window not viewable or not wholly
// on the screen: BadMatch) is swallowed, so XGetImage returns NULL and the
// caller reports it; every other error goes to the previous handler
// unchanged.
void install_x_error_handler();

// Called once the main window exists: a BadWindow or BadDrawable about it
// means another client destroyed it while requests about it were on their
// way, and is swallowed too; its DestroyNotify ends the run.
void swallow_errors_once_destroyed(Window window);

// ---- Waiting for events ----

// True when events are queued, after waiting at most timeout_ms (-1: no
// limit) on the connection's socket, or until writable_fd (when not -1)
// becomes writable or readable_fd or wake_fd (when not -1) readable. The GUI thread waits here
// and calls XNextEvent only while XPending says events are queued: a thread blocked inside
// XNextEvent can swallow the error of another thread's XGetImage and turn it into a fatal I/O
// error. Another thread's round trip can move events from the socket into the queue, where poll
// does not see them: that thread then writes to wake_fd.
bool wait_for_x_events(Display* display, int timeout_ms, int writable_fd = -1,
                       int readable_fd = -1, int wake_fd = -1);
