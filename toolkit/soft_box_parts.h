// The part of a soft box that a partial frame (frame_paint.h) draws: the
// box composed over the frame's known pixels inside its rectangles, the
// rest of it left as the last frame showed it.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "toolkit/soft_box_backdrop.h"

// The part of the image's visible extent e (at x, y) that a partial frame
// draws, within the bounds of its rectangles clip: copied from the pixmap
// of a box with these parameters whose backdrop was the same inside the
// rectangles, else composed over the whole extent (what lies outside the
// rectangles taken as 0), kept, and its part copied. Every pixel is
// composed from the backdrop's pixel under it alone, so that part is the
// full frame's. False, having sent nothing, when some pixel under it is not
// known.
bool putPartOverPaintedBackdrop(const SoftBoxPut& put, const Extent& e, int x, int y,
                                const std::vector<XRectangle>& clip);
