// The retained copy of the window after each full frame, and the repair of
// exposed areas from it.
#pragma once

#include <X11/Xlib.h>

#include <vector>

// What the window's own StructureNotify events say about it, so that a frame
// needs no question to the server. Asked once (the first time a window is
// seen), then kept current by noteWindowEvent.
struct TrackedWindow {
    Window window = 0;      // 0: nothing known yet
    bool viewable = false;  // MapNotify sets it, UnmapNotify clears it
    int width = 0;          // from ConfigureNotify
    int height = 0;
    int depth = 0;
    unsigned long since = 0;  // serial of the question; events older than its answer are ignored
};

struct Snapshot {
    Pixmap pixmap = 0;
    int width = 0;
    int height = 0;
    Window window = 0;
    bool valid = false;
    bool exposedOnce = false;
    TrackedWindow tracked;
};

// The process-wide snapshot.
Snapshot& windowSnapshot();

// Marks the snapshot not valid, so the next Expose draws in full; for a
// GraphicsExpose on the snapshot pixmap, whose copy came out incomplete.
void invalidateSnapshot();

// Hands one event to the snapshot: MapNotify, UnmapNotify and ConfigureNotify
// of the tracked window keep its map state and size current, and a new size
// makes the snapshot not valid; anything else is ignored. The event loop
// calls it for every event it reads.
void noteWindowEvent(const XEvent& event);

// Takes the snapshot of a freshly drawn full frame.
void snapshotWindow(Display* display, Window window);

// Takes the snapshot of a frame that drew only inside the given area over a
// window that showed the snapshot's frame elsewhere: that area alone is
// copied when the snapshot holds this window at its present size, else the
// whole window is, as snapshotWindow does.
void snapshotWindowArea(Display* display, Window window, int x, int y, int width, int height);

// The same for a frame that differs from the snapshot's frame only inside
// areas (none: a frame drawn again unchanged), wherever it drew: only they
// are copied, or the whole window on the terms of snapshotWindowArea. A full
// frame's copy of the whole window was most of what the server spent on it
// (at scale 2, twice the time of all its fills).
void snapshotWindowAreas(Display* display, Window window, const std::vector<XRectangle>& areas);

// True when the exposed area was repaired from the snapshot; false when the
// caller must draw the full frame.
bool restoreExposed(Display* display, Window window, int x, int y, int width, int height);
