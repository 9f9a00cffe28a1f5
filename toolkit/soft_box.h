// The soft box renderer of the rounded look: anti-aliased, gradient-filled
// rounded boxes with a drop shadow, composed over what the drawable shows.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/theme.h"

// --- records -----------------------------------------------------------------
// Everything a rendered image depends on; the key of the image cache.
struct SoftBoxParams {
    int width = 0;
    int height = 0;
    int radius = 0;  // already limited to min(width, height) / 2
    int edgeWidth = 0;
    int shadowOffset = 0;
    int shadowBlur = 0;
    double shadowStrength = 0.0;  // the look's strength times the caller's scale
    Rgb top{};
    Rgb bottom{};
    Rgb border{};
    Rgb backdrop{};
};

bool operator==(const SoftBoxParams& a, const SoftBoxParams& b);

// Where one image row is plain: columns [0, clearLeft) and
// [clearRight, imageWidth) have alpha 0, [opaqueStart, opaqueEnd) alpha 255.
// Only the columns between need blending.
struct SoftBoxRowRuns {
    int clearLeft = 0;
    int opaqueStart = 0;
    int opaqueEnd = 0;
    int clearRight = 0;
};

// One rendering: imageWidth x imageHeight words 0xAARRGGBB with straight
// alpha, row by row; the box's top-left corner sits at (margin, margin).
// The opaque form carries no alpha (the top byte is 0) and no row runs.
struct SoftBoxImage {
    int margin = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<SoftBoxRowRuns> rowRuns;  // one per row
};

// --- making the parameters -----------------------------------------------------
// Room around the box for the shadow and the anti-aliased edge.
int softBoxMargin(const SoftBoxParams& params);

// The key for a box of the given size, completed from the process-wide
// RoundedLook; backdrop null means the look's backdropColor.
SoftBoxParams softBoxParams(int width, int height, int radius, Rgb top, Rgb bottom, Rgb border,
                            double shadowScale, const Rgb* backdrop);

// --- rasterising (pure, no display) -------------------------------------------
SoftBoxImage rasterizeSoftBox(const SoftBoxParams& params);
// The same picture composed over params.backdrop; used when the drawable
// cannot be read back.
SoftBoxImage rasterizeOpaqueSoftBox(const SoftBoxParams& params);

// --- composing (pure, no requests) ---------------------------------------------
// Blends image over a read-back whose top-left pixel lies under image pixel
// (column, row), in whatever layout the server sent it, its pixels taken
// through under's red, green and blue masks (none, or a channel narrower
// than 8 bits: 0xFF0000, 0x00FF00, 0x0000FF). Writes under.width x
// under.height pixel values of those masks, row by row, into out.
void composeSoftBox(const SoftBoxImage& image, int column, int row, XImage& under,
                    std::uint32_t* out);

// --- the image cache ---------------------------------------------------------
// The cached image for params, rasterised on a miss. The cache is emptied
// when a new image arrives while it holds more than 1024 entries or its
// images more than 64 MB; the end of each full frame drops the images it
// no longer draws (dropStaleSoftBoxes).
const SoftBoxImage& cachedSoftBox(const SoftBoxParams& params);

std::size_t softBoxCacheSize();
// Bytes the cached images hold (their pixels and row runs).
std::size_t softBoxCacheBytes();
bool softBoxCacheHolds(const SoftBoxParams& params);
// How many images the cache has rasterised since start-up.
unsigned long softBoxRasterCount();

// --- the composed boxes kept on the server -------------------------------------
// One pixmap per box composed over a known backdrop (keyed by the display,
// the parameters and the backdrop's pixels), with its composed pixels kept
// on the client for the frame record. At most 256 pixmaps and 32 MB of
// server memory (4 bytes a pixel), least recently used out first; a box
// larger than that is put without a pixmap. A connection's pixmaps are
// forgotten when it closes; the end of each full frame frees those it no
// longer draws (dropStaleSoftBoxes).
std::size_t softBoxPixmapCount();
std::size_t softBoxPixmapBytes();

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
