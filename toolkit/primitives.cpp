#include "toolkit/primitives.h"

#include <algorithm>
#include <vector>

#include "toolkit/drawing.h"
#include "toolkit/font.h"
#include "toolkit/glyphs.h"
#include "toolkit/rounding.h"
#include "toolkit/settings.h"
#include "toolkit/soft_box.h"

namespace {

// Angles in 1/64 degree for the four corner pies and arcs.
constexpr int quarter = 90 * 64;

SoftBoxMark mark;

int sizeBasis(XFontStruct* font) {
    int basis = font != nullptr ? font->ascent + font->descent : 0;
    basis = std::max(basis, roundedLook().baseSize);
    return std::min(basis, 40);
}

bool softBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
             int x1, int y1, int radius, double shadowScale) {
    return renderSoftBox(display, drawable, gc, x0, y0, x1, y1, radius, softTop(style.fillRgb),
                         softBottom(style.fillRgb), style.borderRgb, shadowScale, nullptr);
}

// A soft box with the full shadow, or else a flat fill and outline.
void framedBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
               int x1, int y1, bool allowLargeRadius) {
    if (roundedActive() && style.hasRgb &&
        softBox(display, drawable, gc, style, x0, y0, x1, y1,
                cornerRadius(x1 - x0, y1 - y0, style.font, allowLargeRadius), 1.0))
        return;
    fillBox(display, drawable, gc, style, x0, y0, x1, y1);
    outlineBox(display, drawable, gc, style, x0, y0, x1, y1);
}

}  // namespace

SoftBoxMark& softBoxMark() { return mark; }

int cornerRadius(int width, int height, XFontStruct* font, bool allowLarge) {
    const RoundedLook& look = roundedLook();
    const double factor =
        allowLarge && (height >= 90 || width >= 300) ? look.largeFactor : look.smallFactor;
    int r = roundHalfAway(sizeBasis(font) * factor);
    r = std::min(r, std::min(width, height) / 2);
    return std::max(r, 0);
}

int textInset(XFontStruct* font) {
    if (!roundedActive()) return 2;
    const int inset = roundHalfAway(sizeBasis(font) * roundedLook().insetFactor);
    return std::max(inset, 2);
}

Rgb softTop(Rgb fill) {
    const double k = roundedLook().lighten;
    return Rgb{roundHalfAway(fill.red + (255 - fill.red) * k),
               roundHalfAway(fill.green + (255 - fill.green) * k),
               roundHalfAway(fill.blue + (255 - fill.blue) * k)};
}

Rgb softBottom(Rgb fill) {
    const double k = roundedLook().darken;
    return Rgb{roundHalfAway(fill.red - fill.red * k), roundHalfAway(fill.green - fill.green * k),
               roundHalfAway(fill.blue - fill.blue * k)};
}

void fillBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
             int x1, int y1) {
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (roundedActive() && style.hasRgb &&
        softBox(display, drawable, gc, style, x0, y0, x1, y1,
                cornerRadius(w, h, style.font, true), 0.5)) {
        mark = SoftBoxMark{true, x0, y0, x1, y1};
        return;
    }
    mark = SoftBoxMark{false, x0, y0, x1, y1};
    if (w <= 0 || h <= 0) return;  // nothing to fill; a negative size would wrap
    const DrawTarget t{display, drawable, gc};
    const unsigned long pixel = style.fillPixel;
    const int r = style.radius;
    if (r > 0 && 2 * r < std::min(w, h)) {
        const int d = 2 * r;
        fillRect(t, x0 + r, y0, w - 2 * r, h, pixel);
        fillRect(t, x0, y0 + r, w, h - 2 * r, pixel);
        fillArc(t, x0, y0, d, d, quarter, quarter, pixel);
        fillArc(t, x1 - d, y0, d, d, 0, quarter, pixel);
        fillArc(t, x1 - d, y1 - d, d, d, 3 * quarter, quarter, pixel);
        fillArc(t, x0, y1 - d, d, d, 2 * quarter, quarter, pixel);
        return;
    }
    fillRect(t, x0, y0, w, h, pixel);
}

void outlineBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
                int x1, int y1) {
    const bool sameSoftBox =
        mark.set && mark.x0 == x0 && mark.y0 == y0 && mark.x1 == x1 && mark.y1 == y1;
    mark.set = false;
    // The soft box carries its own one-pixel edge; only a wider line goes over it.
    if (sameSoftBox && style.lineWidth <= 1 && style.lineWidth >= 0) return;
    const DrawTarget t{display, drawable, gc};
    const unsigned long pixel = style.borderPixel;
    // Set even when nothing is drawn: the primitives leave the GC as they set it.
    XSetForeground(display, gc, pixel);
    setLineWidth(t, style.lineWidth);
    const int r = style.radius;
    if (r <= 0) {
        const int w = x1 - x0;
        const int h = y1 - y0;
        // A negative size would wrap to a rectangle some 65000 pixels wide.
        if (w >= 0 && h >= 0) outlineRect(t, x0, y0, w, h, pixel);
        return;
    }
    const int d = 2 * r;
    // At scale 1 (the focus frame's width 2 among them) the requests of old.
    if (style.lineWidth <= 1 || uiScale() == 1.0) {
        drawLine(t, x0 + r, y0, x1 - r, y0, pixel);
        drawLine(t, x1, y0 + r, x1, y1 - r, pixel);
        drawLine(t, x0, y0 + r, x0, y1 - r, pixel);
        drawLine(t, x0 + r, y1, x1 - r, y1, pixel);
        drawArc(t, x0, y0, d, d, quarter, quarter, pixel);
        drawArc(t, x1 - d, y0, d, d, 0, quarter, pixel);
        drawArc(t, x1 - d, y1 - d, d, d, 3 * quarter, quarter, pixel);
        drawArc(t, x0, y1 - d, d, d, 2 * quarter, quarter, pixel);
        return;
    }
    // Wide lines and arcs cost the server many times what fills and thin
    // arcs do (a frame at scale 2 spent most of its time in them): the sides
    // of a wider line are fills as wide as the wide line's, its corners rings
    // of one pixel side by side, the line's width in all.
    const int width = style.lineWidth;
    const int before = width / 2;  // of the line's width, on the side of smaller coordinates
    fillRect(t, x0 + r, y0 - before, x1 - x0 - 2 * r, width, pixel);
    fillRect(t, x0 + r, y1 - before, x1 - x0 - 2 * r, width, pixel);
    fillRect(t, x0 - before, y0 + r, width, y1 - y0 - 2 * r, pixel);
    fillRect(t, x1 - before, y0 + r, width, y1 - y0 - 2 * r, pixel);
    // The rings as one set, kept as a bitmap: even at a line width of 1 the
    // server draws arcs many times slower than it fills through a stipple.
    setLineWidth(t, 1);
    std::vector<XArc> rings;
    for (int k = -((width - 1) / 2); k <= width / 2; ++k) {
        const int dk = d + 2 * k;
        if (dk <= 0) continue;
        const auto side = static_cast<unsigned short>(dk);
        rings.push_back({short(-k), short(-k), side, side, quarter, quarter});
        rings.push_back({short(x1 - x0 - d - k), short(-k), side, side, 0, quarter});
        rings.push_back(
            {short(x1 - x0 - d - k), short(y1 - y0 - d - k), side, side, 3 * quarter, quarter});
        rings.push_back({short(-k), short(y1 - y0 - d - k), side, side, 2 * quarter, quarter});
    }
    drawArcSet(t, x0, y0, rings, pixel);
    setLineWidth(t, width);  // the primitives leave the GC as they set it
}

void raisedBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
               int x1, int y1) {
    framedBox(display, drawable, gc, style, x0, y0, x1, y1, true);
}

void buttonBox(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
               int x1, int y1) {
    framedBox(display, drawable, gc, style, x0, y0, x1, y1, false);
}

void drawCenteredText(Display* display, Drawable drawable, GC gc, const Style& style, int x0,
                      int y0, int x1, int y1, std::string_view text) {
    XFontStruct* font = style.font;
    if (font == nullptr || text.empty()) return;
    const int width = x1 - x0;
    const int height = y1 - y0;
    const int inset = textInset(font);
    const std::string shown = fitText(style, text, width - 2 * inset);
    if (shown.empty()) return;
    const int tw = textWidth(font, shown);
    int x = width - tw < 0 ? x0 + inset : x0 + std::max(inset, (width - tw) / 2);
    if (x1 - inset - tw >= x0 + inset) x = std::min(x, x1 - inset - tw);
    // The baseline rounds toward minus infinity.
    const int y = y0 + floorDiv(height + font->ascent - font->descent, 2);
    drawString({display, drawable, gc}, font, style.textPixel, x, y, shown);
}

std::string fitText(const Style& style, std::string_view text, int maxWidth) {
    if (maxWidth <= 0) return std::string();
    XFontStruct* font = style.font;
    if (textWidth(font, text) <= maxWidth) return std::string(text);
    constexpr std::string_view ellipsis = "...";
    // Cuts fall between characters: prefix(n) is the first n of them.
    const bool ascii = isAscii(text);
    std::vector<std::size_t> ends;  // byte offset after each character
    if (!ascii)
        for (std::size_t at = 0; at < text.size();) ends.push_back(at = nextBoundary(text, at));
    const std::size_t characters = ascii ? text.size() : ends.size();
    auto prefix = [&](std::size_t n) {
        return text.substr(0, ascii || n == 0 ? n : ends[n - 1]);
    };
    // A core font's width only grows as characters are added, so the longest
    // prefix that fits is found by halving rather than by dropping one
    // character at a time (which costs a measurement, and a hash of the whole
    // prefix, per character).
    auto longest = [](std::size_t hi, auto fits) {
        std::size_t lo = 0;  // fits(0) holds on both paths below
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo + 1) / 2;
            if (fits(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    };
    if (maxWidth < textWidth(font, ellipsis)) {
        // Too narrow for the ellipsis: as many characters as fit, without one.
        const std::size_t keep = longest(characters - 1, [&](std::size_t n) {
            return textWidth(font, prefix(n)) <= maxWidth;
        });
        return std::string(prefix(keep));
    }
    std::string probe;
    const std::size_t keep = longest(characters, [&](std::size_t n) {
        probe.assign(prefix(n));
        probe.append(ellipsis);
        return textWidth(font, probe) <= maxWidth;
    });
    std::string shown(prefix(keep));
    shown.append(ellipsis);
    return shown;
}
