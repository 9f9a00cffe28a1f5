// When each entry of the soft box caches (soft_box_cache.h,
// soft_box_pixmaps.h) was last drawn, and which of them the end of a full
// frame finds stale.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <utility>
#include <vector>

// Where and when an entry of the caches was last drawn: the drawable (None
// for an image asked for outside any drawing), how many full frames had
// ended then, and the count of drawings then (the later, the larger).
struct LastDrawn {
    Drawable drawable = None;
    unsigned long fullFrames = 0;
    unsigned long use = 0;
};

// Notes an entry as drawn into drawable now; None leaves it as it was.
void noteDrawn(LastDrawn& drawn, Drawable drawable);

// Whether an entry is stale at the end of a full frame into drawable: drawn
// there last, and neither by this frame nor by a partial frame since the
// full frame before.
bool stale(const LastDrawn& drawn, Drawable drawable);

// The stale entries as (use, bytes): the least use of those kept; every
// stale entry drawn before it goes. Of the stale entries, each cache keeps
// the most recently drawn while they hold at most 1 MB together: the look
// of a pressed button or of a focused entry outlives a few full frames
// without it, a frame of boxes of another size does not.
unsigned long keptStaleFrom(std::vector<std::pair<unsigned long, std::size_t>> entries);

// Counts the end of a full frame, once the caches have let go of its stale
// entries.
void noteFullFrameEnded();
