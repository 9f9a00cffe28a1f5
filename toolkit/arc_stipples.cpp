/*
 * Finds or draws the bitmap for a set of arcs and supplies the GC that fills through it. Both
 * public lookups first get the connection's GC pair, which is made on first use together with its
 * close hook. A set is then searched for by connection, line width and arcs; a miss draws a new
 * bitmap, after evicting the least recently used one if the list is full. All of this lives in one
 * process-wide record without a lock, so calls must not overlap.
 */
#include "toolkit/arc_stipples.h"

#include <algorithm>

#include "toolkit/connection_hooks.h"

namespace {

// Per connection: a GC for the bitmaps, one that fills through them.
struct ArcStippleDisplay {
    Display* display;
    GC bitGc;
    GC fillGc;
};
struct ArcStipples {
    std::vector<ArcStipple> sets;
    std::vector<ArcStippleDisplay> displays;
    // Goes up by one at each hit or insertion, so the smallest used value marks the set idle
    // longest.
    unsigned long clock = 0;
};
constexpr std::size_t arcStippleBound = 64;

// Never destroyed: it holds Xlib's GCs until their connections close.
ArcStipples& arcStipples() {
    static auto* kept = new ArcStipples();
    return *kept;
}

// A closed connection's bitmaps are gone with it; its entries must not meet
// a later connection that Xlib happens to give the same address.
int forgetArcStipples(Display* display, XExtCodes*) {
    ArcStipples& kept = arcStipples();
    std::erase_if(kept.sets, [display](const ArcStipple& a) { return a.display == display; });
    std::erase_if(kept.displays, [display](const ArcStippleDisplay& d) {
        if (d.display != display) return false;
        XFreeGC(display, d.bitGc);
        XFreeGC(display, d.fillGc);
        return true;
    });
    return 0;
}

ArcStippleDisplay* arcStippleDisplay(Display* display, Drawable drawable) {
    ArcStipples& kept = arcStipples();
    for (ArcStippleDisplay& d : kept.displays)
        if (d.display == display) return &d;
    // The hook comes before the entry: nothing is kept for a connection whose closing would go
    // unnoticed, and a stored entry means the hook is already in place.
    if (!forgetWhenClosed(display, forgetArcStipples)) return nullptr;
    // A GC only works on drawables of the depth it was made for, so a one-bit pixmap stands in
    // until real bitmaps exist. The GC outlives it.
    const Pixmap probe = XCreatePixmap(display, drawable, 1, 1, 1);
    GC bitGc = quietGc(display, probe);
    XFreePixmap(display, probe);
    XGCValues stippled{};
    stippled.fill_style = FillStippled;
    kept.displays.push_back({display, bitGc, quietGc(display, drawable, GCFillStyle, stippled)});
    return &kept.displays.back();
}

// Order counts: the same arcs listed differently are another set.
bool sameArcs(const std::vector<XArc>& a, const std::vector<XArc>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const XArc& p, const XArc& q) {
               return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height &&
                      p.angle1 == q.angle1 && p.angle2 == q.angle2;
           });
}

// Draws the arcs into a new bitmap over their boxes.
ArcStipple drawnArcStipple(Display* display, Drawable drawable, const ArcStippleDisplay& d,
                           int lineWidth, const std::vector<XArc>& arcs) {
    const int reach = std::max(lineWidth, 1);
    // These start outside the range of short coordinates, so the first arc replaces them. An empty
    // set would leave the size negative; callers must pass at least one arc.
    int left = 1 << 15, top = 1 << 15, right = -(1 << 15), bottom = -(1 << 15);
    for (const XArc& a : arcs) {
        const XRectangle r = arcReach(a, reach);
        left = std::min(left, int(r.x));
        top = std::min(top, int(r.y));
        right = std::max(right, r.x + int(r.width));
        bottom = std::max(bottom, r.y + int(r.height));
    }
    const Pixmap bitmap =
        XCreatePixmap(display, drawable, unsigned(right - left), unsigned(bottom - top), 1);
    // A new pixmap's contents are undefined, so every bit is cleared before the arcs set theirs.
    XSetForeground(display, d.bitGc, 0);
    XFillRectangle(display, bitmap, d.bitGc, 0, 0, unsigned(right - left),
                   unsigned(bottom - top));
    XGCValues values{};
    values.foreground = 1;
    values.line_width = lineWidth;
    XChangeGC(display, d.bitGc, GCForeground | GCLineWidth, &values);
    // Only this copy is shifted; the original coordinates are kept as the lookup key. An arc at x
    // 0 with reach 1 gives left -1 and is drawn at 1.
    std::vector<XArc> placed = arcs;
    for (XArc& a : placed) {
        a.x = short(a.x - left);
        a.y = short(a.y - top);
    }
    // One request an arc, as drawArc sends them: arcs in one request are
    // joined where they meet, which would change their pixels.
    for (const XArc& a : placed)
        XDrawArc(display, bitmap, d.bitGc, a.x, a.y, a.width, a.height, a.angle1, a.angle2);
    return {display, lineWidth, arcs, bitmap, left, top, 0};
}

}  // namespace

XRectangle arcReach(const XArc& a, int reach) {
    // An arc of width 10 touches 11 pixel columns; with reach 1 the box is 13 wide.
    return {short(a.x - reach), short(a.y - reach),
            static_cast<unsigned short>(a.width + 2 * reach + 1),
            static_cast<unsigned short>(a.height + 2 * reach + 1)};
}

GC arcStippleFillGc(Display* display, Drawable drawable) {
    const ArcStippleDisplay* d = arcStippleDisplay(display, drawable);
    return d != nullptr ? d->fillGc : nullptr;
}

const ArcStipple* arcStippleFor(Display* display, Drawable drawable, int lineWidth,
                                const std::vector<XArc>& arcs) {
    const ArcStippleDisplay* d = arcStippleDisplay(display, drawable);
    if (d == nullptr) return nullptr;
    ArcStipples& kept = arcStipples();
    for (ArcStipple& a : kept.sets)
        if (a.display == display && a.lineWidth == lineWidth && sameArcs(a.arcs, arcs)) {
            a.used = ++kept.clock;
            return &a;
        }
    // The bound is shared by all connections, so the evicted set may belong to another display
    // than the caller's.
    if (kept.sets.size() >= arcStippleBound) {
        auto oldest = std::min_element(
            kept.sets.begin(), kept.sets.end(),
            [](const ArcStipple& a, const ArcStipple& b) { return a.used < b.used; });
        XFreePixmap(oldest->display, oldest->bitmap);
        kept.sets.erase(oldest);
    }
    kept.sets.push_back(drawnArcStipple(display, drawable, *d, lineWidth, arcs));
    kept.sets.back().used = ++kept.clock;
    // Points into the vector: a later call that adds or evicts a set can invalidate it, so use it
    // before asking again.
    return &kept.sets.back();
}
