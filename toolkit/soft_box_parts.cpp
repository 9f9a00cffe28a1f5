#include "toolkit/soft_box_parts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "toolkit/drawing.h"
#include "toolkit/frame_paint.h"
#include "toolkit/soft_box_compose.h"
#include "toolkit/soft_box_pixmaps.h"

namespace {

// Where a partial frame draws into a box's extent: the bounds of its
// rectangles there, in the drawable's coordinates; width 0 where it draws
// nothing of it.
struct DrawnArea {
    int left = 0, top = 0, width = 0, height = 0;
};

DrawnArea drawnArea(const std::vector<XRectangle>& clip, const Extent& e, int x, int y) {
    int left = x + e.width, top = y + e.height, right = x, bottom = y;
    for (const XRectangle& c : clip) {
        const int l = std::max(int(c.x), x), r = std::min(c.x + int(c.width), x + e.width);
        const int t = std::max(int(c.y), y), b = std::min(c.y + int(c.height), y + e.height);
        if (l >= r || t >= b) continue;
        left = std::min(left, l);
        right = std::max(right, r);
        top = std::min(top, t);
        bottom = std::max(bottom, b);
    }
    if (left >= right || top >= bottom) return {};
    return {left, top, right - left, bottom - top};
}

// The width x height part at (column, row) of a box's words, width words a
// row, into part.
void cutPart(const std::vector<std::uint32_t>& words, int wordsWidth, int column, int row,
             int width, int height, std::vector<std::uint32_t>& part) {
    for (int k = 0; k < height; ++k)
        std::copy_n(words.data() + std::size_t(row + k) * wordsWidth + std::size_t(column), width,
                    part.data() + std::size_t(k) * width);
}

// A kept box of these parameters and this extent size whose backdrop (the
// extent at x, y) held the pixels of backdrop (the area a) wherever inside
// marks the area as drawn; null when there is none.
ServerBox* boxOverSamePart(const SoftBoxPut& put, const Extent& e, int x, int y,
                           const DrawnArea& a, const std::vector<std::uint32_t>& backdrop,
                           const std::vector<unsigned char>& inside) {
    for (ServerBox& box : keptServerBoxes()) {
        if (box.display != put.display || box.width != e.width || box.height != e.height ||
            !(box.params == put.params))
            continue;
        bool same = true;
        for (int row = 0; row < a.height && same; ++row) {
            const std::size_t from =
                std::size_t(a.top - y + row) * e.width + std::size_t(a.left - x);
            const std::size_t at = std::size_t(row) * a.width;
            for (int column = 0; column < a.width && same; ++column)
                same = inside[at + column] == 0 ||
                       box.backdrop[from + column] == backdrop[at + column];
        }
        if (same) return &box;
    }
    return nullptr;
}

// The area a of a box's pixmap copied into place, its pixels part.
void copyPart(const SoftBoxPut& put, const ServerBoxDisplay& d, Pixmap pixmap, int x, int y,
              const DrawnArea& a, const std::vector<std::uint32_t>& part) {
    copyKnownArea({put.display, put.drawable, d.copyGc}, pixmap, a.left - x, a.top - y, a.width,
                  a.height, a.left, a.top, part.data());
}

// The whole extent composed over what is known inside the rectangles (and 0
// outside them), kept for the next partial frames over the same pixels, and
// the area a of it drawn.
bool composeWholeExtent(const SoftBoxPut& put, const ServerBoxDisplay* d, const Extent& e, int x,
                        int y, const DrawnArea& a, std::vector<std::uint32_t>& part) {
    const std::size_t extent = static_cast<std::size_t>(e.width) * e.height;
    std::vector<std::uint32_t>& whole = sizedScratch(composeScratch().whole, extent);
    std::vector<std::uint32_t>& composed = sizedScratch(composeScratch().composed, extent);
    if (!paintedBackdrop(put.drawable, x, y, e.width, e.height, whole.data())) return false;
    XImage under = wordsImage(put.visual, whole, e.width, e.height);
    composeSoftBox(put.image, e.column, e.row, under, composed.data());
    const ServerBox* made = keepServerBox(put.display, put.drawable, d, put.params, whole,
                                          composed, e.width, e.height);
    cutPart(composed, e.width, a.left - x, a.top - y, a.width, a.height, part);
    if (made == nullptr)
        return putImage({put.display, put.drawable, put.gc}, a.left, a.top, a.width, a.height,
                        part.data());
    copyPart(put, *d, made->pixmap, x, y, a, part);
    return true;
}

}  // namespace

bool putPartOverPaintedBackdrop(const SoftBoxPut& put, const Extent& e, int x, int y,
                                const std::vector<XRectangle>& clip) {
    const DrawnArea a = drawnArea(clip, e, x, y);
    if (a.width == 0) return true;  // nothing of it is drawn
    const std::size_t area = static_cast<std::size_t>(a.width) * a.height;
    ComposeScratch& s = composeScratch();
    std::vector<std::uint32_t>& backdrop = sizedScratch(s.backdrop, area);
    std::vector<std::uint32_t>& part = sizedScratch(s.part, area);
    std::vector<unsigned char>& inside = sizedScratch(s.inside, area);
    if (!paintedBackdrop(put.drawable, a.left, a.top, a.width, a.height, backdrop.data()))
        return false;
    clipMask(clip, a.left, a.top, a.width, a.height, inside);

    const ServerBoxDisplay* d = serverBoxDisplay(put.display, put.drawable);
    if (d != nullptr) {
        if (ServerBox* box = boxOverSamePart(put, e, x, y, a, backdrop, inside)) {
            cutPart(box->pixels, e.width, a.left - x, a.top - y, a.width, a.height, part);
            noteDrawn(box->drawn, put.drawable);
            copyPart(put, *d, box->pixmap, x, y, a, part);
            return true;
        }
    }
    if (!putsWordImages(put.display)) return false;
    return composeWholeExtent(put, d, e, x, y, a, part);
}
