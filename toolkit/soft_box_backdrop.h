// Composing a soft box over what the current frame is known to have painted
// under it (frame_paint.h): no read-back, and the composed box is kept on
// the server (soft_box_pixmaps.h) for the frames after.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/scratch.h"
#include "toolkit/soft_box_params.h"

// One soft box on its way to a drawable: where, through which GC and
// visual, and what.
struct SoftBoxPut {
    Display* display = nullptr;
    Drawable drawable = 0;
    GC gc = nullptr;
    const Visual& visual;
    const SoftBoxParams& params;
    const SoftBoxImage& image;
};

// The image's visible part, at image origin (originX, originY), composed
// over what the frame is known to have painted there: copied from its
// pixmap when the server holds it, else composed, put into a new pixmap and
// copied; in a partial frame only the part it draws (soft_box_parts.h).
// False, having sent nothing, when some pixel under it is not known.
bool putOverPaintedBackdrop(const SoftBoxPut& put, int originX, int originY);

// --- shared with the partial frame's parts (soft_box_parts.h) -------------------
// The part of an image that is not wholly transparent: outside it the
// composition gives back the window's own pixels, so it need not be drawn.
struct Extent {
    int column = 0, row = 0, width = 0, height = 0;
};

Extent visibleExtent(const SoftBoxImage& image);

// An image over the pixel words of a width x height area, as composeSoftBox
// reads it.
XImage wordsImage(const Visual& visual, std::vector<std::uint32_t>& words, int width, int height);

// The buffers a box is composed in, reused from box to box: at most one
// composition is under way, and every request that reads one has been sent
// before the next box.
struct ComposeScratch {
    Scratch<std::uint32_t> backdrop, part, whole, composed;
    Scratch<unsigned char> inside;
};

ComposeScratch& composeScratch();
// Fits every buffer (fitScratch, scratch.h) at the end of a full frame; the
// bytes freed.
std::size_t fitComposeScratch();
