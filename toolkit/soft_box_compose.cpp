#include "toolkit/soft_box_compose.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstddef>

#include "toolkit/pixel_layout.h"

namespace {

// One row of the composition: s over w with s's straight alpha, each
// channel (s * a + w * (255 - a)) / 255. That formula already gives s at
// alpha 255 and w at alpha 0, so the loop needs no branches. Red and blue
// travel together in one word: neither lane exceeds 255 * 255, so no carry
// crosses between them, and (x + 1 + (x >> 8)) >> 8 is x / 255 there.
inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t w) {
    const std::uint32_t a = s >> 24;
    const std::uint32_t na = 255 - a;
    std::uint32_t rb = (s & 0xFF00FFu) * a + (w & 0xFF00FFu) * na;
    std::uint32_t g = ((s >> 8) & 0xFFu) * a + ((w >> 8) & 0xFFu) * na;
    rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    g = ((g + 1 + (g >> 8)) >> 8) & 0xFFu;
    return rb | (g << 8);
}

void blendSpan(const std::uint32_t* src, const std::uint32_t* under, std::uint32_t* dst,
               int count) {
    for (int x = 0; x < count; ++x) dst[x] = blendPixel(src[x], under[x]);
}

void colourSpan(const std::uint32_t* from, std::uint32_t* dst, int count) {
    for (int x = 0; x < count; ++x) dst[x] = from[x] & 0xFFFFFFu;
}

// Columns [from, to) of an image row, for a read-back row that starts at
// image column first and holds count pixels: clear runs keep the window,
// the opaque run is the image, the rest is blended.
void composeRow(const std::uint32_t* imageRow, const SoftBoxRowRuns& runs, int first,
                const std::uint32_t* under, std::uint32_t* dst, int count) {
    const int end = first + count;
    auto clip = [&](int a, int b, auto&& op) {
        a = std::max(a, first);
        b = std::min(b, end);
        if (a < b) op(a - first, b - a);
    };
    clip(0, runs.clearLeft, [&](int at, int n) { colourSpan(under + at, dst + at, n); });
    clip(runs.clearLeft, runs.opaqueStart,
         [&](int at, int n) { blendSpan(imageRow + first + at, under + at, dst + at, n); });
    clip(runs.opaqueStart, runs.opaqueEnd,
         [&](int at, int n) { colourSpan(imageRow + first + at, dst + at, n); });
    clip(runs.opaqueEnd, runs.clearRight,
         [&](int at, int n) { blendSpan(imageRow + first + at, under + at, dst + at, n); });
    clip(runs.clearRight, end, [&](int at, int n) { colourSpan(under + at, dst + at, n); });
}

// For read-backs in another layout or another visual: each pixel through
// the masks; a fully transparent image pixel keeps the
// window's pixel as it is, an opaque one skips the read.
void composeRowByPixel(const std::uint32_t* src, XImage* under, int y, const PixelLayout& l,
                       std::uint32_t* dst, int count) {
    const unsigned long planes = l.red.mask | l.green.mask | l.blue.mask;
    // A 32-bit LSBFirst row is read as words, so that an image made by hand
    // (not through XCreateImage) needs no XGetPixel.
    const std::uint32_t* words =
        under->bits_per_pixel == 32 && under->byte_order == LSBFirst
            ? reinterpret_cast<const std::uint32_t*>(under->data + static_cast<std::size_t>(y) *
                                                                       under->bytes_per_line)
            : nullptr;
    for (int x = 0; x < count; ++x) {
        const std::uint32_t s = src[x];
        const std::uint32_t a = s >> 24;
        if (a == 255) {
            dst[x] = toPixel(s, l);
            continue;
        }
        const unsigned long w = words != nullptr ? words[x] : XGetPixel(under, x, y);
        dst[x] = a == 0 ? static_cast<std::uint32_t>(w & planes)
                        : toPixel(blendPixel(s, toWord(w, l)), l);
    }
}

}  // namespace

void composeSoftBox(const SoftBoxImage& image, int column, int row, XImage& under,
                    std::uint32_t* out) {
    PixelLayout layout = layoutOf(under.red_mask, under.green_mask, under.blue_mask);
    // A read-back without masks (a pixmap's carries none) or with a channel
    // narrower than 8 bits is taken as 0xRRGGBB.
    if (!composable(layout)) layout = layoutOf(0xFF0000u, 0x00FF00u, 0x0000FFu);
    const bool direct =
        layout.standard && under.bits_per_pixel == 32 && under.byte_order == LSBFirst;
    for (int y = 0; y < under.height; ++y) {
        const int imageRowIndex = row + y;
        const std::uint32_t* imageRow =
            image.pixels.data() + static_cast<std::size_t>(imageRowIndex) * image.imageWidth;
        std::uint32_t* dst = out + static_cast<std::size_t>(y) * under.width;
        if (direct) {
            // Rows of a 32-bit read-back are word aligned: bytes_per_line is a
            // multiple of four and the data comes from malloc.
            const auto* windowRow = reinterpret_cast<const std::uint32_t*>(
                under.data + static_cast<std::size_t>(y) * under.bytes_per_line);
            composeRow(imageRow, image.rowRuns[static_cast<std::size_t>(imageRowIndex)], column,
                       windowRow, dst, under.width);
        } else {
            composeRowByPixel(imageRow + column, &under, y, layout, dst, under.width);
        }
    }
}
