#include "toolkit/snapshot.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "toolkit/frame_paint.h"
#include "toolkit/settings.h"

Snapshot& windowSnapshot() {
    static Snapshot snapshot;
    return snapshot;
}

void invalidateSnapshot() { windowSnapshot().valid = false; }

namespace {

GC copyGC(Display* display) { return DefaultGC(display, DefaultScreen(display)); }

// Where the pixmap is known to hold what one key leaves (a solid pixel, or a
// keyed stretch of requests), by key; trusted only while the snapshot is
// current.
struct KnownSolids {
    std::vector<std::pair<std::uint64_t, Region>> areas;
};

KnownSolids& pixmapSolids() {
    // Never destroyed: its regions stay reachable to the end of the process.
    static KnownSolids& solids = *new KnownSolids;
    return solids;
}

Region regionOf(int x0, int y0, int x1, int y1) {
    Region r = XCreateRegion();
    if (x0 < x1 && y0 < y1) {
        XRectangle box{short(x0), short(y0), (unsigned short)(x1 - x0),
                       (unsigned short)(y1 - y0)};
        XUnionRectWithRegion(&box, r, r);
    }
    return r;
}

Region& solidFor(std::vector<std::pair<std::uint64_t, Region>>& areas, std::uint64_t pixel) {
    for (auto& [p, r] : areas)
        if (p == pixel) return r;
    areas.emplace_back(pixel, XCreateRegion());
    return areas.back().second;
}

void destroyAll(std::vector<std::pair<std::uint64_t, Region>>& areas) {
    for (auto& area : areas) XDestroyRegion(area.second);
    areas.clear();
}

// Where the frame left what each key leaves showing (later drawings cover
// earlier ones), and everything it drew at all.
Region finalSolids(const std::vector<PaintedArea>& painted, int width, int height,
                   std::vector<std::pair<std::uint64_t, Region>>& out) {
    Region covered = XCreateRegion();
    for (auto it = painted.rbegin(); it != painted.rend(); ++it) {
        Region box = regionOf(std::max(it->x0, 0), std::max(it->y0, 0), std::min(it->x1, width),
                              std::min(it->y1, height));
        if (it->keyed) {
            Region shown = XCreateRegion();
            XSubtractRegion(box, covered, shown);
            Region& into = solidFor(out, it->key);
            XUnionRegion(into, shown, into);
            XDestroyRegion(shown);
        }
        XUnionRegion(covered, box, covered);
        XDestroyRegion(box);
    }
    return covered;
}

void copyWindowIn(Display* display, Window window, Snapshot& s) {
    XCopyArea(display, window, s.pixmap, copyGC(display), 0, 0, unsigned(s.width),
              unsigned(s.height), 0, 0);
    s.valid = true;
    s.current = true;
    destroyAll(pixmapSolids().areas);
    const std::vector<PaintedArea>* painted = finishedFramePaint(window);
    if (painted == nullptr) return;
    XDestroyRegion(finalSolids(*painted, s.width, s.height, pixmapSolids().areas));
}

// The pixmap already holds the window as the last frame left it: copies
// only what this frame drew, less where it left what the same key left in
// the pixmap. False when the frame is not known in full.
bool copyChangesIn(Display* display, Window window, Snapshot& s) {
    const std::vector<PaintedArea>* painted = finishedFramePaint(window);
    if (painted == nullptr) return false;
    std::vector<std::pair<std::uint64_t, Region>> solids;
    Region drawn = finalSolids(*painted, s.width, s.height, solids);
    Region changed = XCreateRegion();
    XUnionRegion(changed, drawn, changed);
    Region same = XCreateRegion();
    std::vector<std::pair<std::uint64_t, Region>>& before = pixmapSolids().areas;
    for (auto& [pixel, shown] : solids) {
        for (auto& [old, area] : before) {
            if (old != pixel) continue;
            XIntersectRegion(shown, area, same);
            XSubtractRegion(changed, same, changed);
        }
    }
    if (!XEmptyRegion(changed)) {
        // The shared GC, clipped for this one copy only.
        GC gc = copyGC(display);
        XSetRegion(display, gc, changed);
        XCopyArea(display, window, s.pixmap, gc, 0, 0, unsigned(s.width), unsigned(s.height), 0,
                  0);
        XSetClipMask(display, gc, None);
    }
    // What the frame drew replaces what the pixmap knew there.
    for (auto& area : before) XSubtractRegion(area.second, drawn, area.second);
    for (auto& [pixel, shown] : solids) {
        Region& into = solidFor(before, pixel);
        XUnionRegion(into, shown, into);
    }
    XDestroyRegion(same);
    XDestroyRegion(changed);
    XDestroyRegion(drawn);
    destroyAll(solids);
    return true;
}

// The tracked state of window, asked from the server only when the window is
// not the one tracked yet. False when that question fails.
bool trackedState(Display* display, Window window, TrackedWindow& out) {
    TrackedWindow& t = windowSnapshot().tracked;
    if (t.window != window) {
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
                t.width = event.xconfigure.width;
                t.height = event.xconfigure.height;
            }
            break;
        default: break;
    }
}

void snapshotWindow(Display* display, Window window) {
    Snapshot& s = windowSnapshot();
    const bool wasCurrent = s.current;
    s.current = false;  // until this frame's copy is made
    if (renderMode() == RenderMode::immediate || !s.exposedOnce) return;
    TrackedWindow attrs;
    if (!trackedState(display, window, attrs)) return;
    // An unmapped window has nothing to copy; keep what the last frame left.
    if (!attrs.viewable) return;
    if (window != s.window) {
        s.valid = false;
        s.window = window;
    }
    if (s.pixmap != 0 && s.width == attrs.width && s.height == attrs.height) {
        if (s.valid && wasCurrent && copyChangesIn(display, window, s)) {
            s.current = true;
            return;
        }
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

bool restoreExposed(Display* display, Window window, int x, int y, int width, int height) {
    Snapshot& s = windowSnapshot();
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
    if (mode == RenderMode::dirty && width > 0 && height > 0) {
        const int left = std::max(x, 0);
        const int top = std::max(y, 0);
        const int right = std::min(x + width, s.width);
        const int bottom = std::min(y + height, s.height);
        if (left < right && top < bottom)
            XCopyArea(display, s.pixmap, window, copyGC(display), left, top,
                      unsigned(right - left), unsigned(bottom - top), left, top);
    } else {
        XCopyArea(display, s.pixmap, window, copyGC(display), 0, 0, unsigned(s.width),
                  unsigned(s.height), 0, 0);
    }
    XFlush(display);
    return true;
}
