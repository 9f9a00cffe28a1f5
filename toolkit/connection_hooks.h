// What the toolkit's server-side caches (kept soft boxes, kept texts, arc
// bitmaps) share per connection: a hook that forgets a connection's entries
// when it closes (Xlib may give a later connection the same address), and
// the GCs they copy and fill with.
#pragma once

#include <X11/Xlib.h>

// Asks Xlib to call forget when display's connection closes; false when it
// cannot keep the hook.
bool forgetWhenClosed(Display* display, int (*forget)(Display*, XExtCodes*));

// A GC for drawable's depth and screen whose copies send no GraphicsExpose
// or NoExpose event back (the caches copy from pixmaps: nothing of them can
// be missing), with the fields mask names taken from values.
GC quietGc(Display* display, Drawable drawable, unsigned long mask = 0, XGCValues values = {});
