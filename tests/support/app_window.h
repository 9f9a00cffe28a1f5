// graytop's main window opened in the test process on a test display as the
// program opens it, the events it receives handed through the app's event
// dispatch, and real clicks.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "app/event_dispatch.h"
#include "shell/options.h"

// ---- The window -----------------------------------------------------------

// Opens main_window()'s window with open_main_window (at 20,20 with its
// border, options' background and size) and waits until it is viewable; its
// first Expose stays queued. False when the first structure event is not its
// MapNotify.
bool showAppWindow(Display* display, const CommonOptions& options = {});

// ---- Events ---------------------------------------------------------------

struct HandledEvent {
    int type;
    EventOutcome outcome;
};

// Everything the server sends until it falls quiet, through the event
// dispatch; a frame drawn on the way can bring more events (GraphicsExpose).
std::vector<HandledEvent> pumpAppEvents(Display* display, Atom wmDelete);

// The root window's point at (x, y) of the main window.
void windowToRoot(Display* display, int x, int y, int& rootX, int& rootY);

// Pointer to (x, y) of the main window, then a press and release (XTEST).
void fakeClick(Display* display, int x, int y, unsigned button = 1);
