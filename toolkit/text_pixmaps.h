// Outline text kept on the server as it was composed over a solid backdrop:
// one pixmap per text, keyed by the display, the face, the text, its pixel,
// the backdrop's pixel and the size of its ink box (the pixel around the
// ink included). A later frame that draws the same text over the same pixel
// copies its box from the pixmap in one request instead of compositing its
// glyphs again: at scale 2 the glyphs of a frame cost the server about twice
// what copying their boxes does. The pixmaps hold what compositing into the
// window gives, pixel for pixel, since both start from the same pixel.
//
// At most 512 pixmaps and 16 MB of server memory (4 bytes a pixel), least
// recently used out first; a box larger than 1 MB is not kept. A
// connection's entries are forgotten when it closes; the end of each full
// frame frees those it no longer draws, as for the soft boxes
// (soft_box_drawn.h). Faces are kept until exit (font_outline.h), so a face
// named in a key is never another one later; a new scale or theme gives new
// faces or pixels, and so new keys.
//
// The cache draws nothing itself: the drawing module fills and composes the
// pixmaps it makes.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/soft_box_drawn.h"

struct KeptText {
    Display* display = nullptr;
    Pixmap pixmap = 0;
    int width = 0;
    int height = 0;
    LastDrawn drawn;
};

// What the cache keeps per connection: a GC to copy out of the pixmaps (no
// NoExpose event comes back: nothing of a pixmap can be missing), one to
// fill them, never clipped, and an Xft surface moved from pixmap to pixmap
// to compose into them.
struct KeptTextDisplay {
    Display* display = nullptr;
    GC copyGc = nullptr;
    GC fillGc = nullptr;
    XftDraw* composer = nullptr;
};

// The state of display's connection, made on its first text (with GCs and
// a surface for drawable's screen); null when Xlib cannot keep a close hook
// for it.
KeptTextDisplay* keptTextDisplay(Display* display, Drawable drawable);

// The text of this key the server holds, noted as drawn into drawable now;
// null when it holds none.
KeptText* findKeptText(Display* display, XftFont* face, std::string_view text,
                       unsigned long pixel, unsigned long backdrop, int width, int height,
                       Drawable drawable);

// A new entry for the key with a new width x height pixmap whose pixels the
// caller draws now, noted as drawn into drawable; null when it cannot be
// kept (too large), and for a key not asked for before: a text drawn only
// once (a process's age, which changes at every snapshot) would cost a
// pixmap and a copy more than its composition. Made after findKeptText
// found none.
KeptText* keepText(Display* display, XftFont* face, std::string_view text, unsigned long pixel,
                   unsigned long backdrop, int width, int height, Drawable drawable);

// The stale texts of drawable beyond those kept (soft_box_drawn.h), their
// pixmaps freed; the bytes of client memory freed. Called at the end of a
// full frame before the soft boxes', which count the frame's end.
std::size_t dropStaleKeptTexts(Drawable drawable);

// On by default. Off, every outline text is composed in place: the path the
// kept texts must match pixel for pixel.
bool& keptTextEnabled();

std::size_t keptTextCount();
std::size_t keptTextBytes();  // of the server's pixmaps, 4 bytes a pixel
