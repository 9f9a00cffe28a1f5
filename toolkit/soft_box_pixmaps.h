// The composed soft boxes kept on the server: one pixmap per box composed
// over a known backdrop (keyed by the display, the parameters and the
// backdrop's pixels), with its composed pixels kept on the client for the
// frame record. Every later frame that shows it over the same pixels copies
// it with one small request instead of sending its pixels again. At most
// 256 pixmaps and 32 MB of server memory (4 bytes a pixel), least recently
// used out first; a box larger than that is put without a pixmap. A
// connection's pixmaps are forgotten when it closes; the end of each full
// frame frees those it no longer draws (dropStaleSoftBoxes, soft_box.h).
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/soft_box_drawn.h"
#include "toolkit/soft_box_params.h"

std::size_t softBoxPixmapCount();
std::size_t softBoxPixmapBytes();

// --- for composing over a painted backdrop (soft_box_backdrop.h) ---------------
struct ServerBox {
    Display* display = nullptr;
    SoftBoxParams params;
    std::vector<std::uint32_t> backdrop;  // what it was composed over
    std::vector<std::uint32_t> pixels;    // the composition, as pixel values
    int width = 0;
    int height = 0;
    Pixmap pixmap = 0;
    LastDrawn drawn;
};

// What the cache keeps per connection: a GC whose copies send no NoExpose
// event back (the source is a pixmap, nothing of it can be missing).
struct ServerBoxDisplay {
    Display* display = nullptr;
    GC copyGc = nullptr;
};

// The boxes the server holds, in no order.
std::vector<ServerBox>& keptServerBoxes();

// The state of display's connection, made on its first box (with a GC for
// drawable's screen); null when Xlib cannot keep a close hook for it.
ServerBoxDisplay* serverBoxDisplay(Display* display, Drawable drawable);

// The box of display with these parameters composed over these pixels; null
// when the server holds none.
ServerBox* findServerBox(Display* display, const SoftBoxParams& params,
                         const std::vector<std::uint32_t>& backdrop);

// A new pixmap of the server's holding the width x height box composed over
// backdrop, in the cache from now on; null when it cannot be kept (too
// large, or no connection state).
const ServerBox* keepServerBox(Display* display, Drawable drawable, const ServerBoxDisplay* d,
                               const SoftBoxParams& params,
                               const std::vector<std::uint32_t>& backdrop,
                               const std::vector<std::uint32_t>& composed, int width, int height);

// The stale boxes of drawable (soft_box_drawn.h) beyond those kept, their
// pixmaps freed; the bytes of client memory freed.
std::size_t dropStaleServerBoxes(Drawable drawable);
