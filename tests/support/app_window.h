// graytop's main window built in the test process on a test display, the
// events it receives handed through the app's event table, and real clicks.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "app/event_table.h"

// ---- The window -----------------------------------------------------------

// Makes main_window()'s 960x680 window without a border at (x, 0) with a
// white background, so that on the left of the screen window and root
// coordinates agree; selects eventMask, maps it, waits for it to be viewable
// and builds the widgets. Its first Expose, if selected, stays queued. False
// when the first structure event is not its MapNotify.
bool showAppWindow(Display* display, int x = 0, long eventMask = 0);

// ---- Events ---------------------------------------------------------------

struct HandledEvent {
    int type;
    EventOutcome outcome;
};

// Everything the server sends until it falls quiet, through the event table;
// a frame drawn on the way can bring more events (GraphicsExpose).
std::vector<HandledEvent> pumpAppEvents(Display* display, Atom wmDelete);

// Pointer to (x, y) on the root window, then a press and release (XTEST).
void fakeClick(Display* display, int x, int y, unsigned button = 1);
