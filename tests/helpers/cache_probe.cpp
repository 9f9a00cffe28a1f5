// Uses each of the toolkit's three lookup caches twice in a fresh process and
// prints how many X requests the second use sent and how many width entries
// were stored: the first cache use reads VELLUMTK_NO_CACHE here.
#include <X11/Xlib.h>

#include <cstdio>

#include "toolkit/font.h"
#include "toolkit/style.h"

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "cache_probe: cannot open display\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    pixelFor(d, screen, 10, 20, 30);
    unsigned long before = NextRequest(d);
    pixelFor(d, screen, 10, 20, 30);
    unsigned long colour = NextRequest(d) - before;

    XFontStruct* font = loadFont(d, "fixed");
    before = NextRequest(d);
    XFontStruct* second = loadFont(d, "fixed");
    unsigned long fontRequests = NextRequest(d) - before;

    textWidth(font, "probe");
    textWidth(font, "probe");
    std::printf("colour=%lu font=%lu widths=%zu disabled=%d\n", colour, fontRequests,
                widthCacheSize(), cachesDisabled() ? 1 : 0);
    // Uncached fonts belong to the caller; cached ones stay with the cache.
    if (cachesDisabled()) {
        if (font != nullptr) XFreeFont(d, font);
        if (second != nullptr) XFreeFont(d, second);
    }
    XCloseDisplay(d);
    return 0;
}
