// What each X event does to the graytop window: which widget is offered it,
// in which order, and whether a full frame follows.
#pragma once

#include <X11/Xlib.h>

enum class EventOutcome : int {
    ignored = 0,  // nothing changed
    handled = 1,  // consumed without a new frame (an Expose repaired from the snapshot)
    redrawn = 2,  // a full frame followed: redraw_all after the handling, or the action's own
    close = 3,    // the window manager asked the window to close, or it was destroyed
};

// Hands one event of the main window to the widgets and draws the frame
// again when one of them consumed it, unless an action it ran (a button's
// onClick) drew its own frame already. wm_delete is the WM_DELETE_WINDOW atom.
EventOutcome handle_event(XEvent& event, Atom wm_delete);
