/*
 * Builds the common widget record and answers style, colour, measuring and hit questions from it.
 * Nothing is cached: text width looks the style up again and the corner radius is worked out from
 * the current edges, so changes to either count at the next call. A null style list is allowed
 * throughout.
 */
#include "toolkit/widgets/widget.h"

#include <algorithm>
#include <utility>

#include "toolkit/font.h"
#include "toolkit/primitives.h"
#include "toolkit/settings.h"

Widget makeWidget(Display* display, int screen, Window window, GC gc, StyleList* styleList, int x,
                  int y, int width, int height, const char* className, std::string text) {
    Widget w;
    w.display = display;
    w.screen = screen;
    w.window = window;
    w.gc = gc;
    w.styleList = styleList;
    w.left = x;
    w.top = y;
    w.right = x + width;
    w.bottom = y + height;
    w.className = className;
    w.text = std::move(text);
    return w;
}

Style widgetStyle(const Widget& w) {
    if (w.styleList == nullptr) return Style{};
    return lookupStyle(*w.styleList, w.styleName);
}

unsigned long widgetPixel(const Widget& w, Rgb color) {
    if (w.styleList != nullptr) return pixelFor(*w.styleList, color);
    return pixelFor(w.display, w.screen, color.red, color.green, color.blue);
}

// Pixel and RGB are set together so that they describe the same colour; only the caller's Style
// changes.
void applyDisabledText(const Widget& w, Style& style, Rgb disabled) {
    style.textPixel = widgetPixel(w, disabled);
    style.textRgb = disabled;
    style.hasRgb = true;
}

int widgetTextWidth(const Widget& w, std::string_view text) {
    return textWidth(widgetStyle(w).font, text);
}

int widgetCornerRadius(const Widget& w) {
    return cornerRadius(widgetWidth(w), widgetHeight(w), nullptr, true);
}

bool widgetContains(const Widget& w, int px, int py) {
    if (px < w.left || px > w.right || py < w.top || py > w.bottom) return false;
    if (!roundedActive()) return true;
    const int r = widgetCornerRadius(w);
    if (r <= 0) return true;
    // Clamping to the inner rectangle leaves a distance only in the corner squares.
    const int cx = std::clamp(px, w.left + r, std::max(w.left + r, w.right - r));
    // The max keeps the upper bound from falling below the lower, which std::clamp requires, when
    // r exceeds half the side. With edges 0, 0, 100, 40 and r 10, point (2, 2) clamps to (10, 10):
    // 64 + 64 > 100, so it is outside.
    const int cy = std::clamp(py, w.top + r, std::max(w.top + r, w.bottom - r));
    const long dx = px - cx;
    const long dy = py - cy;
    return dx * dx + dy * dy <= long(r) * r;
}
