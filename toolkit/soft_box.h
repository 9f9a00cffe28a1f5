// The soft box renderer of the rounded look: anti-aliased, gradient-filled
// rounded boxes with a drop shadow, composed over what the drawable shows.
#pragma once

#include <X11/Xlib.h>

#include "toolkit/theme.h"

// True when the box was drawn (or lies wholly outside the drawable); false
// when the caller must draw it flat. backdrop null means the look's
// backdropColor.
bool renderSoftBox(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1,
                   int radius, Rgb top, Rgb bottom, Rgb border, double shadowScale,
                   const Rgb* backdrop);
