// The retained copy of the window after each full frame, and the repair of
// exposed areas from it.
#pragma once

#include <X11/Xlib.h>

struct Snapshot {
    Pixmap pixmap = 0;
    int width = 0;
    int height = 0;
    Window window = 0;
    bool valid = false;
    bool exposedOnce = false;
};

// The process-wide snapshot.
Snapshot& windowSnapshot();

// Marks the snapshot not valid, so the next Expose draws in full; for a
// GraphicsExpose on the snapshot pixmap, whose copy came out incomplete.
void invalidateSnapshot();

// Takes the snapshot of a freshly drawn full frame.
void snapshotWindow(Display* display, Window window);

// True when the exposed area was repaired from the snapshot; false when the
// caller must draw the full frame.
bool restoreExposed(Display* display, Window window, int x, int y, int width, int height);
