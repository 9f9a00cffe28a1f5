// A key for the requests a stretch of drawing sends: two stretches with the
// same key sent the same bytes with the same GC state, so where their first
// request covers a box opaquely they leave the same pixels in it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// Starts keying every request display sends from here on; the state of gc,
// the only GC the stretch may draw with, is part of the key.
void beginRequestKey(Display* display, GC gc);
// Ends it: true with the key when the stretch was keyed in full, false when
// it cannot be vouched for (no stretch begun, another display, or clip
// rectangles or dashes on the GC, which the key does not see).
bool endRequestKey(Display* display, std::uint64_t& key);
