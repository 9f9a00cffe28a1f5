// Sets of arcs (the rings of a rounded outline's corners) drawn once into
// a bitmap the server keeps, so that drawing the same set again anywhere is
// one fill through it as a stipple instead of an arc request each. At most
// 64 sets, least recently used out first; a connection's sets are forgotten
// when it closes. Part of the drawing module: it draws into its own bitmaps,
// never into what a frame shows.
#pragma once

#include <X11/Xlib.h>

#include <vector>

// A set of arcs drawn into a bitmap, its first pixel at (left, top) of the
// arcs' coordinates.
struct ArcStipple {
    Display* display;
    int lineWidth;
    std::vector<XArc> arcs;
    Pixmap bitmap;
    int left, top;
    unsigned long used;
};

// The box each arc may paint, its lines reaching reach past their path, as
// drawArc notes it.
XRectangle arcReach(const XArc& a, int reach);

// The GC that fills through a set's bitmap on display's connection (for
// drawable's screen); null when Xlib cannot keep the connection's close hook.
GC arcStippleFillGc(Display* display, Drawable drawable);

// The bitmap of the arcs at this line width, drawn now when none is kept;
// null where arcStippleFillGc is.
const ArcStipple* arcStippleFor(Display* display, Drawable drawable, int lineWidth,
                                const std::vector<XArc>& arcs);
