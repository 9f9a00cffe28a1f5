#include "toolkit/soft_box.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "toolkit/drawing.h"
#include "toolkit/frame_paint.h"
#include "toolkit/pixel_layout.h"
#include "toolkit/soft_box_backdrop.h"

namespace {

// The whole image composed over the backdrop colour, for a drawable that
// cannot be read back (for instance partly off the screen).
bool putOverBackdropColour(const SoftBoxPut& put, const PixelLayout& layout, int originX,
                           int originY) {
    SoftBoxImage flat = rasterizeOpaqueSoftBox(put.params);
    if (!layout.standard)
        for (std::uint32_t& word : flat.pixels) word = toPixel(word, layout);
    return putImage({put.display, put.drawable, put.gc}, originX, originY, flat.imageWidth,
                    flat.imageHeight, flat.pixels.data());
}

// The image at (originX, originY) composed over the drawable's pixels, read
// back from the part of it that lies inside the drawable.
bool putOverReadBack(const SoftBoxPut& put, const PixelLayout& layout, int originX, int originY) {
    Window root;
    int gx, gy;
    unsigned gw, gh, gborder, gdepth;
    if (XGetGeometry(put.display, put.drawable, &root, &gx, &gy, &gw, &gh, &gborder, &gdepth) ==
        0)
        return false;

    const SoftBoxImage& image = put.image;
    const int left = std::max(originX, 0);
    const int topEdge = std::max(originY, 0);
    const int right = std::min(static_cast<int>(gw), originX + image.imageWidth);
    const int bottomEdge = std::min(static_cast<int>(gh), originY + image.imageHeight);
    if (left >= right || topEdge >= bottomEdge) return true;
    const int cw = right - left;
    const int ch = bottomEdge - topEdge;

    XImage* under = XGetImage(put.display, put.drawable, left, topEdge, static_cast<unsigned>(cw),
                              static_cast<unsigned>(ch), AllPlanes, ZPixmap);
    if (under == nullptr) return putOverBackdropColour(put, layout, originX, originY);

    // Reused from call to call: putImage has sent the pixels before it returns.
    std::vector<std::uint32_t>& buffer =
        sizedScratch(composeScratch().composed, static_cast<std::size_t>(cw) * ch);
    under->red_mask = put.visual.red_mask;
    under->green_mask = put.visual.green_mask;
    under->blue_mask = put.visual.blue_mask;
    composeSoftBox(image, left - originX, topEdge - originY, *under, buffer.data());
    XDestroyImage(under);

    return putImage({put.display, put.drawable, put.gc}, left, topEdge, cw, ch, buffer.data());
}

}  // namespace

std::size_t dropStaleSoftBoxes(Drawable drawable) {
    std::size_t freed = dropStaleSoftBoxImages(drawable) + dropStaleServerBoxes(drawable);
    freed += fitComposeScratch();
    noteFullFrameEnded();
    return freed;
}

bool renderSoftBox(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1,
                   int radius, Rgb top, Rgb bottom, Rgb border, double shadowScale,
                   const Rgb* backdrop) {
    const int width = x1 - x0;
    const int height = y1 - y0;
    if (width <= 2 || height <= 2) return false;

    // Pixels are composed as 8-bit channels and put through the visual's
    // masks; a visual with a colour map or narrower channels draws flat.
    const Visual& visual = *DefaultVisual(display, DefaultScreen(display));
    const PixelLayout layout = layoutOf(visual.red_mask, visual.green_mask, visual.blue_mask);
    if (visual.c_class != TrueColor || !composable(layout)) return false;

    const SoftBoxParams params =
        softBoxParams(width, height, radius, top, bottom, border, shadowScale, backdrop);
    const SoftBoxImage& image = cachedSoftBox(params, drawable);
    const int originX = x0 - image.margin;
    const int originY = y0 - image.margin;
    // A partial frame that draws nowhere under the image: nothing to compose.
    const std::vector<XRectangle>* clip = frameClip(drawable);
    if (clip != nullptr && !clipMeets(*clip, originX, originY, originX + image.imageWidth,
                                      originY + image.imageHeight))
        return true;
    const SoftBoxPut put{display, drawable, gc, visual, params, image};
    if (putOverPaintedBackdrop(put, originX, originY)) return true;
    return putOverReadBack(put, layout, originX, originY);
}
