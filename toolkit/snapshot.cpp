#include "toolkit/snapshot.h"

#include <algorithm>

#include "toolkit/drawing.h"
#include "toolkit/settings.h"

Snapshot& windowSnapshot() {
    static Snapshot snapshot;
    return snapshot;
}

// Only the flag changes: the pixmap stays allocated, and the next snapshot of the same size
// refills it.
void invalidateSnapshot() { windowSnapshot().valid = false; }

namespace {

GC copyGC(Display* display) { return DefaultGC(display, DefaultScreen(display)); }

void copyWindowIn(Display* display, Window window, Snapshot& s) {
    copyArea({display, s.pixmap, copyGC(display)}, window, 0, 0, s.width, s.height, 0, 0);
    s.valid = true;
}

// The tracked state of window, asked from the server only when the window is
// not the one tracked yet. False when that question fails.
bool trackedState(Display* display, Window window, TrackedWindow& out) {
    // One window is tracked at a time, so alternating between two windows would cost a round trip
    // at each switch.
    TrackedWindow& t = windowSnapshot().tracked;
    if (t.window != window) {
        // Read before the query, this is the serial the query itself will carry, which
        // noteWindowEvent compares with each event's serial.
        const unsigned long serial = NextRequest(display);
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display, window, &attrs) == 0) return false;
        t = TrackedWindow{window,      attrs.map_state == IsViewable,
                          attrs.width, attrs.height,
                          attrs.depth, serial};
    }
    out = t;
    return true;
}

// The areas with each run of them that follow one another down (as the
// rows of the list do, touching or overlapping), of one left edge and one
// width, joined: one copy a run.
std::vector<XRectangle> stacked(const std::vector<XRectangle>& areas) {
    std::vector<XRectangle> joined;
    for (const XRectangle& a : areas) {
        if (!joined.empty()) {
            XRectangle& last = joined.back();
            const int end = last.y + int(last.height);
            if (last.x == a.x && last.width == a.width && last.y <= a.y && a.y <= end) {
                last.height =
                    static_cast<unsigned short>(std::max(end, a.y + int(a.height)) - last.y);
                continue;
            }
        }
        joined.push_back(a);
    }
    return joined;
}

}  // namespace

void noteWindowEvent(const XEvent& event) {
    TrackedWindow& t = windowSnapshot().tracked;
    // Events the server made before it answered the question describe an
    // older state than the answer.
    if (t.window == 0 || event.xany.serial < t.since) return;
    switch (event.type) {
        case MapNotify:
            if (event.xmap.window == t.window) t.viewable = true;
            break;
        case UnmapNotify:
            if (event.xunmap.window == t.window) t.viewable = false;
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == t.window) {
                // What the copy holds was drawn for the old size: it repairs
                // nothing of the new one, even once the sizes match again.
                if (event.xconfigure.width != t.width || event.xconfigure.height != t.height)
                    windowSnapshot().valid = false;
                t.width = event.xconfigure.width;
                t.height = event.xconfigure.height;
            }
            break;
        default: break;
    }
}

void snapshotWindow(Display* display, Window window) {
    Snapshot& s = windowSnapshot();
    // Until restoreExposed has run once, no frame is copied.
    if (renderMode() == RenderMode::immediate || !s.exposedOnce) return;
    TrackedWindow attrs;
    if (!trackedState(display, window, attrs)) return;
    // An unmapped window has nothing to copy; keep what the last frame left.
    if (!attrs.viewable) return;
    if (window != s.window) {
        // Another window's picture must not be restored into this one, though its pixmap may be
        // reused below if the size matches.
        s.valid = false;
        s.window = window;
    }
    if (s.pixmap != 0 && s.width == attrs.width && s.height == attrs.height) {
        copyWindowIn(display, window, s);
        return;
    }
    if (s.pixmap != 0) XFreePixmap(display, s.pixmap);
    s.pixmap = XCreatePixmap(display, window, unsigned(attrs.width), unsigned(attrs.height),
                             unsigned(attrs.depth));
    s.width = attrs.width;
    s.height = attrs.height;
    s.valid = false;
    copyWindowIn(display, window, s);
}

void snapshotWindowArea(Display* display, Window window, int x, int y, int width, int height) {
    std::vector<XRectangle> area;
    if (width > 0 && height > 0)
        area.push_back({short(x), short(y), static_cast<unsigned short>(width),
                        static_cast<unsigned short>(height)});
    snapshotWindowAreas(display, window, area);
}

void snapshotWindowAreas(Display* display, Window window, const std::vector<XRectangle>& areas) {
    Snapshot& s = windowSnapshot();
    if (renderMode() == RenderMode::immediate || !s.exposedOnce) return;
    TrackedWindow attrs;
    if (!trackedState(display, window, attrs)) return;
    if (!attrs.viewable) return;
    if (!s.valid || s.pixmap == 0 || window != s.window || attrs.width != s.width ||
        attrs.height != s.height) {
        snapshotWindow(display, window);
        return;
    }
    for (const XRectangle& a : stacked(areas)) {
        const int left = std::max(int(a.x), 0), top = std::max(int(a.y), 0);
        const int right = std::min(a.x + int(a.width), s.width);
        const int bottom = std::min(a.y + int(a.height), s.height);
        if (left < right && top < bottom)
            copyArea({display, s.pixmap, copyGC(display)}, window, left, top, right - left,
                     bottom - top, left, top);
    }
}

bool restoreExposed(Display* display, Window window, int x, int y, int width, int height) {
    Snapshot& s = windowSnapshot();
    // Set before any return, so even an Expose that cannot be repaired allows the full frame drawn
    // after it to be kept.
    s.exposedOnce = true;
    const RenderMode mode = renderMode();
    if (mode == RenderMode::immediate) return false;
    if (!s.valid || s.pixmap == 0 || window != s.window) return false;
    TrackedWindow attrs;
    if (!trackedState(display, window, attrs)) return false;
    // A resized window: the full frame that follows makes a pixmap of the new size.
    if (attrs.width != s.width || attrs.height != s.height) {
        s.valid = false;
        return false;
    }
    // An empty rectangle in dirty mode takes the other branch and restores the whole window.
    if (mode == RenderMode::dirty && width > 0 && height > 0) {
        const int left = std::max(x, 0);
        const int top = std::max(y, 0);
        const int right = std::min(x + width, s.width);
        const int bottom = std::min(y + height, s.height);
        if (left < right && top < bottom)
            copyArea({display, window, copyGC(display)}, s.pixmap, left, top, right - left,
                     bottom - top, left, top);
    } else {
        copyArea({display, window, copyGC(display)}, s.pixmap, 0, 0, s.width, s.height, 0, 0);
    }
    XFlush(display);
    return true;
}
