// The graytop window opened the way the program opens it, and the loop that
// runs it until the window manager asks it to close. main, the tests and
// the benchmarks open the same window.
#pragma once

#include <X11/Xlib.h>

#include "app/refresh_timer.h"
#include "shell/options.h"
#include "shell/worker.h"

// ---- The window ------------------------------------------------------------

// What the window selects: the input its widgets take, exposures, whether it
// is fully visible (for the screenshot), and its own structure events (map
// state, size, destruction).
constexpr long main_window_events = KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                    PointerMotionMask | ExposureMask | VisibilityChangeMask |
                                    StructureNotifyMask;

struct OpenedWindow {
    Window window = 0;
    Atom wm_delete = None;  // WM_DELETE_WINDOW: the first data word of a close request
};

// Creates the window on display with the background of options' theme, at
// 20,20 with a border of 1 and 960x680 unless options give a size or ask for
// the full screen; starts the background services options ask for; names
// it, selects main_window_events, tells the window manager who it is
// (WM_DELETE_WINDOW and _NET_WM_PING among it) and maps it
// without waiting; then fills main_window() and builds the widgets. The
// first Expose is the loop's.
OpenedWindow open_main_window(Display* display, const CommonOptions& options);

// ---- The actions ---------------------------------------------------------------

// When the next automatic live snapshot is due (--refresh); one for the
// process, as the window is.
RefreshTimer& refresh_timer();

// Binds the window's controls to their actions: "Refresh" and Return in
// "Top:" take a live snapshot, after which the wait for the next automatic
// one starts anew; "Show example data" loads the example data, which pause
// it. The loop binds them so, and so do the tests and the benchmarks.
void bind_main_window_actions();

// ---- The loop ----------------------------------------------------------------

// Binds the controls to their actions, takes the first live snapshot and
// hands every event to the window until the close request; then ends the
// background services, closes display and releases the styles. The exit
// status: 0.
int run_main_loop(Display* display, Atom wm_delete);

// What the shell's worker logs for graytop (its name, the two metrics and
// their sampler) and how it asks the window for a fresh frame.
const WorkerApp& graytop_worker_app();
