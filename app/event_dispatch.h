// What each X event does to the graytop window: which widget is offered it,
// in which order, and whether a frame follows.
#pragma once

#include <X11/Xlib.h>

enum class EventOutcome : int {
    ignored = 0,  // nothing changed
    handled = 1,  // consumed without a new frame (an Expose repaired from the snapshot)
    redrawn = 2,  // a frame followed: redraw_changed after the handling, the full frame
                  // of an Expose the snapshot cannot repair, or the action's own
    close = 3,    // the window manager asked the window to close, or it was destroyed
};

// Hands one event of the main window to the widgets and, when one of them
// consumed it, draws the frame of what changed (redraw_changed: the partial
// frame, or the full one when more changed), unless an action it ran (a
// button's onClick) drew its own frame already. wm_delete is the
// WM_DELETE_WINDOW atom.
EventOutcome handle_event(XEvent& event, Atom wm_delete);
