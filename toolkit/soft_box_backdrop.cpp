#include "toolkit/soft_box_backdrop.h"

#include <algorithm>
#include <cstddef>

#include "toolkit/drawing.h"
#include "toolkit/frame_paint.h"
#include "toolkit/soft_box_compose.h"
#include "toolkit/soft_box_parts.h"
#include "toolkit/soft_box_pixmaps.h"

Extent visibleExtent(const SoftBoxImage& image) {
    int left = image.imageWidth, right = 0, top = image.imageHeight, bottom = 0;
    for (int k = 0; k < image.imageHeight; ++k) {
        const SoftBoxRowRuns& runs = image.rowRuns[static_cast<std::size_t>(k)];
        if (runs.clearLeft >= runs.clearRight) continue;
        left = std::min(left, runs.clearLeft);
        right = std::max(right, runs.clearRight);
        top = std::min(top, k);
        bottom = k + 1;
    }
    if (left >= right || top >= bottom) return {};
    return {left, top, right - left, bottom - top};
}

XImage wordsImage(const Visual& visual, std::vector<std::uint32_t>& words, int width,
                  int height) {
    XImage under{};
    under.width = width;
    under.height = height;
    under.bits_per_pixel = 32;
    under.byte_order = LSBFirst;
    under.bytes_per_line = 4 * width;
    under.data = reinterpret_cast<char*>(words.data());
    under.red_mask = visual.red_mask;
    under.green_mask = visual.green_mask;
    under.blue_mask = visual.blue_mask;
    return under;
}

ComposeScratch& composeScratch() {
    static ComposeScratch s;
    return s;
}

std::size_t fitComposeScratch() {
    ComposeScratch& s = composeScratch();
    return fitScratch(s.backdrop) + fitScratch(s.part) + fitScratch(s.whole) +
           fitScratch(s.composed) + fitScratch(s.inside);
}

bool putOverPaintedBackdrop(const SoftBoxPut& put, int originX, int originY) {
    const Extent e = visibleExtent(put.image);
    if (e.width == 0) return false;
    const int x = originX + e.column;
    const int y = originY + e.row;
    if (const std::vector<XRectangle>* clip = frameClip(put.drawable))
        return putPartOverPaintedBackdrop(put, e, x, y, *clip);
    std::vector<std::uint32_t>& backdrop =
        sizedScratch(composeScratch().backdrop, static_cast<std::size_t>(e.width) * e.height);
    if (!paintedBackdrop(put.drawable, x, y, e.width, e.height, backdrop.data())) return false;

    ServerBox* box = findServerBox(put.display, put.params, backdrop);
    const ServerBoxDisplay* d = serverBoxDisplay(put.display, put.drawable);
    if (box != nullptr && d != nullptr) {
        noteDrawn(box->drawn, put.drawable);
        copyKnownArea({put.display, put.drawable, d->copyGc}, box->pixmap, 0, 0, e.width,
                      e.height, x, y, box->pixels.data());
        return true;
    }
    if (!putsWordImages(put.display)) return false;

    std::vector<std::uint32_t>& composed =
        sizedScratch(composeScratch().composed, backdrop.size());
    XImage under = wordsImage(put.visual, backdrop, e.width, e.height);
    composeSoftBox(put.image, e.column, e.row, under, composed.data());
    const ServerBox* made = keepServerBox(put.display, put.drawable, d, put.params, backdrop,
                                          composed, e.width, e.height);
    if (made == nullptr) {
        // Too large to keep (or no room for the connection's state): put as it is.
        return putImage({put.display, put.drawable, put.gc}, x, y, e.width, e.height,
                        composed.data());
    }
    copyKnownArea({put.display, put.drawable, d->copyGc}, made->pixmap, 0, 0, e.width, e.height,
                  x, y, composed.data());
    return true;
}
