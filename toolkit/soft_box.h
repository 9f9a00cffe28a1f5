// The soft box renderer of the rounded look: anti-aliased, gradient-filled
// rounded boxes with a drop shadow, composed over what the drawable shows.
//
// This header is its door; behind it, one room a concern:
//   soft_box_params.h    what a box is: its parameters, its image
//   soft_box_raster.h    rasterising the image (pure, no display)
//   soft_box_compose.h   composing an image over the pixels under it (pure)
//   soft_box_cache.h     the client's cache of images
//   soft_box_pixmaps.h   the composed boxes kept on the server as pixmaps
//   soft_box_drawn.h     when the caches' entries were drawn; which are stale
//   soft_box_backdrop.h  composing over what the frame painted, with no read-back
//   soft_box_parts.h     the part of a box that a partial frame draws
//   pixel_layout.h       words to a visual's pixel values and back
// and here the two calls the frames make: drawing a box, letting go of the
// boxes a full frame no longer drew.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

#include "toolkit/soft_box_cache.h"
#include "toolkit/soft_box_compose.h"
#include "toolkit/soft_box_params.h"
#include "toolkit/soft_box_pixmaps.h"
#include "toolkit/soft_box_raster.h"
#include "toolkit/theme.h"

// --- letting go ----------------------------------------------------------------
// The end of a full frame into drawable, which endFramePaint (frame_paint.h)
// calls. The cached images and the server's boxes last drawn into drawable
// that neither this frame nor a partial frame since the full frame before
// drew are stale: of them each cache keeps the most recently drawn within
// 1 MB (its images' bytes, its pixmaps' server bytes) and drops the rest,
// their pixmaps freed. The composing buffers shrink to what the frames
// since the last call needed. A box drawn every frame stays; entries drawn
// into other drawables, or asked for outside any drawing, are left alone.
// The bytes of client memory freed.
std::size_t dropStaleSoftBoxes(Drawable drawable);

// --- drawing -----------------------------------------------------------------
// True when the box was drawn (or lies wholly outside the drawable); false
// when the caller must draw it flat: also on any visual that is not
// TrueColor with 8 or more bits a channel. backdrop null means the look's
// backdropColor. Inside a frame whose record (frame_paint.h) knows every
// pixel under the image's visible part, the box is composed over them once,
// kept in a pixmap on the server and copied from there with one request
// (the same box over the same pixels in a later frame is only copied);
// otherwise the drawable is read back.
bool renderSoftBox(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1,
                   int radius, Rgb top, Rgb bottom, Rgb border, double shadowScale,
                   const Rgb* backdrop);
